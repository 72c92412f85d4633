/*
 * Shows one session's conversation and sends questions, with the shared controller holding the
 * data. User actions call the controller, and its state comes back through a subscription to
 * showState, which sets the controls, picks the visible view and hands the messages to
 * showBubbles. Session switches run from zero timers, so for a while the controller may still hold
 * another session; openAtEnd checks for that before it scrolls. Widths and the opening scroll need
 * a visible list, so they are tried again when the panel or the list is shown or resized.
 */
#include "review/qa/rag_qa_panel.h"

#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/tab_turn.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/flow_layout.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/loading_view.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "platform/desktop/text_clipboard.h"
#include "platform/state/provider_container.h"
#include "review/qa/rag_message_bubble.h"
#include "review/qa/rag_qa_controller.h"
#include "review/qa/rag_qa_widgets.h"
#include "review/qa/rag_question_input.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::review {

namespace {

const QString kTag = QStringLiteral("rag_qa");
const QString kRecentScope = QStringLiteral("recent");

constexpr int kListMargin = 16;

// Looked up at the time of the call, so the timers and button handlers keep no reference of their
// own to the controller.
RagQaController& controller()
{
    return platform::providers().notifier(ragQaControllerProvider);
}

// Any scope other than "recent" gets the questions about a single meeting.
QStringList examplesFor(const QString& scope)
{
    if (scope == kRecentScope) {
        return {QStringLiteral("最近一次会议定了哪些事项？"), QStringLiteral("各项目待办事项汇总"),
                QStringLiteral("客户反馈里反复出现的问题")};
    }
    return {QStringLiteral("这场会议的主要结论是什么？"), QStringLiteral("有哪些行动项和负责人？"),
            QStringLiteral("上次会议对这个问题是怎么定的？")};
}

} // namespace

// The order matters: applyScopeTexts builds the empty view, which needs m_list, m_area, m_loading
// and m_input to exist, and showState in turn reads m_empty. State is therefore watched only after
// the widgets and the texts are in place.
RagQaPanel::RagQaPanel(QString sessionId, QString scope, RagQaPanelHooks hooks, QWidget* parent)
    : QWidget(parent), m_sessionId(std::move(sessionId)), m_scope(std::move(scope)), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("rag-qa-panel"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The message area: the list, or the empty view in its place, with the loading indicator over it.
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("rag-message-area"));
    area->setAutoFillBackground(true);
    QPalette areaPalette = area->palette();
    areaPalette.setColor(QPalette::Window, colors.subtleSurface);
    area->setPalette(areaPalette);
    m_area = new QGridLayout(area);
    m_area->setContentsMargins(0, 0, 0, 0);

    m_list = new QScrollArea(area);
    m_list->setObjectName(QStringLiteral("rag-messages"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Left unpainted, like the content widget, so that the colour of the area behind shows
    // through.
    m_list->viewport()->setAutoFillBackground(false);
    kit::applySlimScrollBar(m_list);
    m_listContent = new QWidget(m_list);
    m_listContent->setObjectName(QStringLiteral("rag-messages-content"));
    m_listContent->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setContentsMargins(kListMargin, kListMargin, kListMargin, kListMargin);
    m_listLayout->setSpacing(12);
    // The stretch stays the last item and takes up spare height, which keeps a short conversation
    // at the top. showBubbles inserts in front of it.
    m_listLayout->addStretch(1);
    m_list->setWidget(m_listContent);
    m_area->addWidget(m_list, 0, 0);
    // Bubbles take their width from the list as it is shown; a list at its end stays there when
    // its content grows (a streaming answer, an answer's footer, relaid bubbles).
    m_list->viewport()->installEventFilter(this);
    QScrollBar* bar = m_list->verticalScrollBar();
    // With a maximum of 1000, a value of 900 is 100 pixels from the end and follows, while 880 is
    // exactly 120 away and does not.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_followingEnd = bar->maximum() - value < kFollowDistancePx; });
    // The flag still tells where the reader was before the range changed. An answer that grows by
    // 500 pixels at once is therefore followed too, though the old position is now further from
    // the end than the follow distance.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_followingEnd) {
            bar->setValue(maximum);
        }
    });

    m_loading = new kit::LoadingRing(area, 32, 3, 2.5);
    m_loading->setObjectName(QStringLiteral("rag-loading"));
    m_area->addWidget(m_loading, 0, 0, Qt::AlignCenter);
    root->addWidget(area, 1);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, colors.subtleDivider);
    divider->setPalette(dividerPalette);
    root->addWidget(divider);

    // The input area: the deep-thinking row above the input row.
    auto* inputArea = new QWidget(this);
    auto* inputColumn = new QVBoxLayout(inputArea);
    inputColumn->setContentsMargins(12, 8, 12, 12);
    inputColumn->setSpacing(6);

    auto* thinkingRow = new QHBoxLayout();
    thinkingRow->setSpacing(6);
    m_thinkingIcon = new kit::AppIconView(kit::AppIcon::psychology, 16, colors.secondaryText, inputArea);
    thinkingRow->addWidget(m_thinkingIcon, 0, Qt::AlignVCenter);
    m_thinkingLabel =
        kit::createPlainLabel(QStringLiteral("深度思考"), theme.font(13), colors.secondaryText, inputArea);
    thinkingRow->addWidget(m_thinkingLabel, 0, Qt::AlignVCenter);
    m_thinkingToggle = new kit::AppSwitch(kit::AppSwitch::Size::compact, inputArea);
    m_thinkingToggle->setObjectName(QStringLiteral("rag-thinking-toggle"));
    m_thinkingToggle->setAccessibleName(QStringLiteral("深度思考"));
    // Listens to clicked rather than toggled: setChecked in showState does not emit clicked, so
    // showing a state never sends the preference back to the controller.
    connect(m_thinkingToggle, &QAbstractButton::clicked, this,
            [](bool checked) { controller().setThinkingEnabled(checked); });
    thinkingRow->addWidget(m_thinkingToggle, 0, Qt::AlignVCenter);
    m_thinkingHint = new kit::ElidedLabel(QStringLiteral("回答更深入，但更慢"), inputArea);
    m_thinkingHint->setFont(theme.font(12));
    m_thinkingHint->setColor(colors.secondaryText);
    m_thinkingHint->setMinimumEllipses(1);
    m_thinkingHint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_thinkingHint->setObjectName(QStringLiteral("rag-thinking-hint"));
    thinkingRow->addSpacing(4);
    thinkingRow->addWidget(m_thinkingHint, 1, Qt::AlignVCenter);
    // An expanding spacer for the time the hint is hidden; without it the spare width could be
    // spread among the icon, the label and the switch.
    thinkingRow->addStretch(0);
    inputColumn->addLayout(thinkingRow);

    auto* inputRow = new QHBoxLayout();
    inputRow->setSpacing(8);
    m_input = new RagQuestionInput();
    m_input->setObjectName(QStringLiteral("rag-input"));
    m_input->setFont(theme.font(14));
    kit::InputDecoration decoration = kit::formFieldDecoration(this, QString(), QString());
    decoration.fillColor = colors.subtleSurface;
    decoration.contentPadding = QMargins(10, 8, 10, 8);
    m_inputField = new kit::DecoratedField(m_input, decoration, inputArea);
    inputRow->addWidget(m_inputField, 1, Qt::AlignBottom);
    connect(m_input, &RagQuestionInput::submitRequested, this, [this] {
        if (!platform::providers().read(ragQaControllerProvider).sending) {
            submitQuestion();
        }
    });
    m_send = new RagSendButton(inputArea);
    m_send->setObjectName(QStringLiteral("rag-send"));
    m_send->setToolTip(QStringLiteral("发送"));
    m_send->setAccessibleName(QStringLiteral("发送"));
    // Without an example, submitQuestion takes the text of the field.
    connect(m_send, &QAbstractButton::clicked, this, [this] { submitQuestion(); });
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    inputColumn->addLayout(inputRow);
    root->addWidget(inputArea);

    applyScopeTexts();

    m_stateSubscription = platform::providers().watch(ragQaControllerProvider,
                                                      [this](const RagQaState& state) { showState(state); });
    // Draws the state as it stands now, so the panel is complete when the constructor returns and
    // does not depend on a later change.
    showState(platform::providers().read(ragQaControllerProvider));

    // The preference right away, the session once the panel has shown its first frame.
    QTimer::singleShot(0, this, [] { platform::detach(kTag, controller().loadThinkingPref()); });
    // The members are read when the timer fires, so a setSession call made before then is already
    // taken into account. With the panel as context object, the timer does nothing once the panel
    // is gone.
    QTimer::singleShot(0, this,
                       [this] { platform::detach(kTag, controller().switchSession(m_sessionId, m_scope)); });
}

RagQaPanel::~RagQaPanel() = default;

// The scope is handled before the id is compared, because a new scope under the same id must still
// change the texts. Such a call returns early, and the controller is not told of the scope.
void RagQaPanel::setSession(QString sessionId, QString scope)
{
    const bool scopeChanged = scope != m_scope;
    m_scope = std::move(scope);
    if (scopeChanged) {
        applyScopeTexts();
        // The empty view has just been rebuilt, with its buttons enabled and its visibility not
        // yet decided; showing the current state again sets both.
        showState(platform::providers().read(ragQaControllerProvider));
    }
    if (sessionId == m_sessionId) {
        return;
    }
    m_sessionId = std::move(sessionId);
    // Arms openAtEnd again for the new session. Until the controller has switched, the old
    // conversation stays on show, and the id check there keeps it from using up this one scroll.
    m_initialScrollDone = false;
    m_followingEnd = true;
    // The id and scope are copied into the timer, so a later setSession call cannot change what
    // this one asks for.
    QTimer::singleShot(0, this, [this, id = m_sessionId, sessionScope = m_scope] {
        platform::detach(kTag, controller().switchSession(id, sessionScope));
    });
}

void RagQaPanel::applyScopeTexts()
{
    m_input->setPlaceholderText(m_scope == kRecentScope ? QStringLiteral("向所有会议提问...")
                                                        : QStringLiteral("向会议提问..."));
    m_input->setAccessibleName(m_scope == kRecentScope ? QStringLiteral("向所有会议提问")
                                                       : QStringLiteral("向会议提问"));
    buildEmptyView();
}

// Builds the view anew because both its description and its example buttons depend on the scope.
// It decides neither visibility nor enabled state, so a showState call has to follow.
void RagQaPanel::buildEmptyView()
{
    // On the first call the pointer is null and nothing happens. Later the old view takes its
    // buttons and their connections with it, and Qt removes it from the grid.
    delete m_empty;
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* empty = new QWidget(m_list->parentWidget());
    empty->setObjectName(QStringLiteral("rag-empty"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new kit::AppIconView(kit::AppIcon::questionAnswer, 40, colors.secondaryText, empty), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel* title = kit::createPlainLabel(QStringLiteral("就会议内容提问"), theme.font(16, QFont::DemiBold),
                                          theme.scheme.onSurface, empty);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(6);
    QLabel* line = kit::createPlainLabel(
        m_scope == kRecentScope
            ? QStringLiteral("跨所有历史会议检索，直接提问即可；想聚焦某一场，进入该会议后提问")
            : QStringLiteral("结合本场转写与历史会议检索"),
        theme.font(13), colors.secondaryText, empty);
    line->setObjectName(QStringLiteral("rag-empty-line"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(16);
    auto* examples = new QWidget(empty);
    auto* flow = new kit::FlowLayout(examples, 8, true);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& example : examplesFor(m_scope)) {
        kit::AppButtonLook look;
        look.minHeight = 32;
        QPushButton* button = kit::createAppButton(kit::AppButtonStyle::outlined, example, examples, look);
        button->setObjectName(QStringLiteral("rag-example-") + example);
        // The text is captured by value, since the loop variable refers into a temporary list that
        // is gone long before a click.
        connect(button, &QPushButton::clicked, this, [this, example] { submitQuestion(example); });
        flow->addWidget(button);
    }
    column->addWidget(examples);
    column->addStretch(1);
    m_empty = empty;
    // Shares the grid cell with the list and the loading ring. As the newest child it would lie
    // above the ring, hence the raise that follows.
    m_area->addWidget(empty, 0, 0);
    m_loading->raise();
    // The suggestions (and the answers) stand above the question field: they take their Tab turn
    // before it, though they are made after it.
    kit::takeTurnWhereHeld(m_list->parentWidget());
}

// Applies a whole state and may be called again with the same one. The focus is moved before the
// controls are disabled and given back after they are enabled, because a disabled widget cannot
// hold it. Visibility is settled before the bubbles and the scroll, which do nothing useful in a
// hidden list.
void RagQaPanel::showState(const RagQaState& state)
{
    const bool idle = !state.sending && !state.loading;
    // A control turned off with the focus on it would hand the focus on to the window's next
    // widget, the title bar: it waits on the panel instead (which takes the focus no other way),
    // and goes back to the question field once questions are taken again.
    QWidget* focused = QApplication::focusWidget();
    if (!idle && focused != nullptr &&
        (focused == m_input || focused == m_send || (m_empty && m_empty->isAncestorOf(focused)))) {
        setFocus(Qt::OtherFocusReason);
    }
    m_input->setEnabled(idle);
    m_send->setEnabled(idle);
    m_send->setBusy(state.sending);
    m_inputField->update();
    for (QWidget* example : m_empty->findChildren<QPushButton*>()) {
        example->setEnabled(idle);
    }
    // hasFocus is true only for the panel itself, that is, when the focus was parked here. Focus
    // the user has meanwhile put on another widget is left alone.
    if (idle && hasFocus()) {
        m_input->setFocus(Qt::OtherFocusReason);
    }

    const kit::AppColors& colors = kit::appColorsOf(this);
    const QColor thinkingColor =
        state.thinkingEnabled ? kit::appThemeOf(this).scheme.primary : colors.secondaryText;
    m_thinkingToggle->setChecked(state.thinkingEnabled);
    m_thinkingIcon->setColor(thinkingColor);
    QPalette labelPalette = m_thinkingLabel->palette();
    labelPalette.setColor(QPalette::WindowText, thinkingColor);
    m_thinkingLabel->setPalette(labelPalette);
    m_thinkingHint->setVisible(state.thinkingEnabled);

    const bool hasMessages = !state.messages.isEmpty();
    // The two conditions are exact opposites, so either the list or the empty view is shown. While
    // an empty session loads, it is the list, with the ring over it.
    m_list->setVisible(hasMessages || state.loading);
    m_empty->setVisible(!hasMessages && !state.loading);
    m_loading->setVisible(state.loading);
    m_loading->raise();

    showBubbles(state);
    // Comes after showBubbles, since the scroll range depends on the bubbles.
    openAtEnd();
}

// Matches bubbles to messages by position and reuses them, so a streamed answer is updated in
// place. With five bubbles and two messages, the last three are deleted and the first two are
// given the new messages.
void RagQaPanel::showBubbles(const RagQaState& state)
{
    const QList<RagQaMessage>& messages = state.messages;
    while (m_bubbles.size() > messages.size()) {
        delete m_bubbles.takeLast();
    }
    RagBubbleActions actions{
        .copy = [this](const QString& answer) { copyAnswer(answer); },
        .retry = [](int index) { platform::detach(kTag, controller().retryAnswer(index)); },
        .openProxySettings =
            [this] {
                // A host may leave a hook unset, and calling an empty std::function throws. The
                // hook is looked up at the click, not when the bubble is made.
                if (m_hooks.openProxySettings) {
                    m_hooks.openProxySettings();
                }
            },
        .openMeeting =
            [this](const QString& meetingId) {
                if (m_hooks.openMeeting) {
                    m_hooks.openMeeting(meetingId);
                }
            },
    };
    bool added = false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const RagQaMessage& message = messages.at(i);
        if (i == m_bubbles.size()) {
            auto* bubble = new RagMessageBubble(static_cast<int>(i), actions, m_listContent);
            // The last index belongs to the stretch: with two bubbles the count is 3, and the
            // third bubble goes in at 2.
            m_listLayout->insertWidget(m_listLayout->count() - 1, bubble);
            m_bubbles.append(bubble);
            added = true;
        }
        RagMessageBubble* bubble = m_bubbles.at(i);
        const bool wasQuestion = bubble->isQuestion();
        // An unset dynamic property reads as null, which marks a bubble not yet aligned. Comparing
        // roles alone is not enough, as a fresh bubble may already report the role of its first
        // message.
        const bool isNew = bubble->property("rag-aligned").isNull();
        bubble->showMessage(message, state.thinkingStage);
        if (isNew || wasQuestion != message.isUser()) {
            // Questions keep to the right at their own width; with no alignment the layout may
            // stretch an answer up to its maximum width.
            m_listLayout->setAlignment(bubble, message.isUser() ? Qt::AlignRight : Qt::Alignment());
            bubble->setProperty("rag-aligned", true);
        }
    }
    if (added) {
        // Needed only for new bubbles, which have no width limit yet; the others keep theirs until
        // a resize.
        updateBubbleWidths();
        kit::takeTurnWhereHeld(m_list->parentWidget());
    }
}

// The limit is the smaller of the list's inner width and the window share, but at least 120. In a
// window of 1000, a viewport of 400 gives 368 and one of 900 gives 850, the share. At 130 the
// inner width is 98, and the floor of 120 wins.
void RagQaPanel::updateBubbleWidths()
{
    // A hidden list has no width of its own yet: its bubbles are sized once it is shown.
    QWidget* viewport = m_list->viewport();
    if (!viewport->isVisible()) {
        return;
    }
    const int room = std::max(0, viewport->width() - 2 * kListMargin);
    const int share = static_cast<int>(window()->width() * kBubbleWidthShare);
    const int widest = std::max(120, std::min(room, share));
    for (RagMessageBubble* bubble : m_bubbles) {
        bubble->setMaximumWidth(widest);
    }
}

// Watches the viewport, as its width can change without the panel's, and its Show event tells when
// the list replaces the empty view. The event is only observed and goes on to its normal handling.
bool RagQaPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        updateBubbleWidths();
        openAtEnd();
    }
    return QWidget::eventFilter(watched, event);
}

// While the panel was hidden, updateBubbleWidths and openAtEnd returned early, so whatever arrived
// in that time is caught up on here.
void RagQaPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateBubbleWidths();
    openAtEnd();
}

// Called from several places and does its work once per session; a call that comes too early
// leaves the flag unset, so a later one can succeed.
void RagQaPanel::openAtEnd()
{
    // A session opens at its latest message once its conversation is there and the list is shown;
    // as the list is laid out and grows from there, it keeps to its end.
    if (m_initialScrollDone || !m_list->isVisible()) {
        return;
    }
    const RagQaState& now = platform::providers().read(ragQaControllerProvider);
    if (now.loading || now.messages.isEmpty() || controller().sessionId() != m_sessionId) {
        return;
    }
    m_initialScrollDone = true;
    // Set by hand, because valueChanged is not emitted when the bar already stands at its maximum.
    // From here on the rangeChanged handler keeps the list at its end.
    m_followingEnd = true;
    QScrollBar* bar = m_list->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// The sending and loading check here covers all callers, including the example buttons. Trimming
// only decides whether there is anything to send; the text itself goes out with its spaces.
void RagQaPanel::submitQuestion(std::optional<QString> example)
{
    const RagQaState& state = platform::providers().read(ragQaControllerProvider);
    if (state.sending || state.loading) {
        return;
    }
    const QString text = example.value_or(m_input->toPlainText());
    if (text.trimmed().isEmpty()) {
        return;
    }
    // The text was copied above, so clearing the field does not touch it. The field is cleared for
    // an example as well.
    m_input->clear();
    platform::detach(kTag, controller().sendQuestion(text));
}

void RagQaPanel::copyAnswer(const QString& answer)
{
    try {
        // The notice is a plain char literal holding UTF-8, so it is decoded explicitly.
        platform::textClipboard().setText(answer + QString::fromUtf8(kCopyNotice));
    } catch (...) {
        core::logError(kTag, QStringLiteral("copyAnswer failed: ") +
                                 platform::describeException(std::current_exception()));
        kit::showAppError(this, QStringLiteral("复制失败，请重试"));
        // Returns so that the success message cannot follow the error message.
        return;
    }
    kit::showAppSuccess(this, QStringLiteral("已复制到剪贴板"));
}

} // namespace norvale::review
