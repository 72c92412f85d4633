/*
 * Builds the Q&A page and keeps the topic list, the selected topic and the question panel in step.
 * Two provider subscriptions drive it: lists of topics go to the list view and, once settled, to
 * the step that picks or creates a topic, while the controller's state supplies the sending flag
 * and invalidates the list when an answer ends. Every change of selection ends in showSelection(),
 * which updates the title, the list and the question panel. Calls to the core run in detached
 * coroutines that hold the page through a QPointer, as it may be destroyed while they wait.
 */
#include "review/qa/qa_page.h"

#include "core/api/api_providers.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/tab_turn.h"
#include "kit/widgets/elided_label.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "platform/state/provider_container.h"
#include "review/qa/qa_topics.h"
#include "review/qa/qa_topics_panel.h"
#include "review/qa/rag_qa_controller.h"
#include "review/qa/rag_qa_panel.h"
#include "shared/network/proxy_settings_entry.h"
#include "shell/navigation/app_locations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

using core::attempt;
using core::Attempt;

QString tag()
{
    return QString::fromLatin1(kQaTag);
}

QString collapsedKey()
{
    return QString::fromLatin1(kQaPanelCollapsedKey);
}

// A token of the controller's notifier, taken before a wait and tested after it. create() uses it
// to ignore a reply once that notifier is no longer alive.
platform::AliveToken userScopeToken()
{
    return platform::providers().notifier(ragQaControllerProvider).aliveToken();
}

// Shown by the topics view in place of the list. Retry does not touch the view: it invalidates the
// provider, and the page's watch brings the new state back through showTopics().
QWidget* buildTopicsError(const QString& message, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("qa-topics-error"));
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* text = kit::createPlainLabel(message, kit::appThemeOf(parent).font(13),
                                       kit::appColorsOf(parent).secondaryText, box);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* retry = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("重试"), box);
    retry->setObjectName(QStringLiteral("qa-topics-retry"));
    QObject::connect(retry, &QPushButton::clicked, box,
                     [] { platform::providers().invalidate(qaTopicsProvider); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace

// The page's awaiting steps, as free coroutines over a guarded page.
struct QaPageFlows {
    // Runs once, from the constructor. The page starts with the panel shown, and the stored choice
    // is applied only when it arrives in time: if the user has used the toggle before the reply,
    // m_collapseToggled makes the click win. A failed read is logged and leaves the panel as it
    // is.
    static QCoro::Task<void> loadCollapsed(QPointer<QaPage> page)
    {
        QCoro::Task<Attempt<std::optional<QString>>> reading = attempt<std::optional<QString>>(
            [] { return platform::providers().read(core::apiPortProvider)->configGet(collapsedKey()); });
        const Attempt<std::optional<QString>> value = co_await std::move(reading);
        if (!value.ok()) {
            core::logWarn(tag(), QStringLiteral("load panel collapsed state failed: ") +
                                     core::describeError(value.error));
        } else if (page && !page->m_collapseToggled && *value.value == QStringLiteral("1")) {
            // Reached only for a stored "1". A key that was never set is an empty optional, which
            // compares unequal, so the panel stays shown.
            page->m_topicsPanelCollapsed = true;
            page->applyCollapsed(false);
        }
    }

    // Takes no page because nothing on it depends on the outcome: the choice is stored even if the
    // page closes meanwhile, and a failure is only logged while the panel keeps its new state.
    static QCoro::Task<void> storeCollapsed(bool collapsed)
    {
        QCoro::Task<Attempt<void>> storing = attempt<void>([collapsed] {
            return platform::providers()
                .read(core::apiPortProvider)
                ->configSet(collapsedKey(), collapsed ? QStringLiteral("1") : QStringLiteral("0"));
        });
        const Attempt<void> stored = co_await std::move(storing);
        if (!stored.ok()) {
            core::logWarn(tag(), QStringLiteral("persist panel collapsed state failed: ") +
                                     core::describeError(stored.error));
        }
    }

    // A topic made by the user (`automatic` false) or because the user had none.
    static QCoro::Task<void> create(QPointer<QaPage> page, bool automatic)
    {
        // Both are taken before the wait. The token has to belong to the user who asked for the
        // topic, not to whoever is current when the reply comes.
        const QPointer<QWidget> messenger = kit::snackBarMessengerOf(page);
        const platform::AliveToken sameUser = userScopeToken();
        QCoro::Task<Attempt<QString>> creating = attempt<QString>(
            [] { return platform::providers().read(core::apiPortProvider)->createQaTopic(); });
        const Attempt<QString> created = co_await std::move(creating);
        if (!created.ok()) {
            core::logError(tag(), (automatic ? QStringLiteral("auto create topic failed: ")
                                             : QStringLiteral("create topic failed: ")) +
                                      core::describeError(created.error));
            if (page) {
                // Only an automatic failure arms the retry in showEvent(); after a failed click
                // the user can click again.
                page->m_autoCreationFailed = automatic;
                kit::showPlainSnackBarOn(messenger, QStringLiteral("新建对话失败，请重试"));
            }
        }
        // If the token has died, the new topic is ignored: neither the list nor the selection is
        // touched.
        if (created.ok() && sameUser) {
            platform::providers().invalidate(qaTopicsProvider);
            if (!automatic) {
                trackQaSessionManaged(QStringLiteral("create"));
            }
            if (page) {
                // The list may not hold the new topic yet, so its title can stay empty until the
                // reloaded list passes through showTopics().
                page->selectTopic(*created.value);
            }
        }
        // Cleared after success and failure alike, and only once the selection is made. Until then
        // ensureTopicSelected() returns at once, so a flag left set would stop the page from
        // choosing a topic again.
        if (automatic && page) {
            page->m_autoCreating = false;
        }
    }
};

// ---- chat area ---------------------------------------------------------------------------------------

QaChatArea::QaChatArea(QWidget* parent) : QWidget(parent), m_column(new QWidget(this))
{
    setObjectName(QStringLiteral("qa-chat-area"));
    m_column->setObjectName(QStringLiteral("qa-chat-column"));
}

void QaChatArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The column is placed by hand, without a layout. At 1000 pixels it fills the area; at 1200 it
    // is 860 wide and starts at (1200 - 860) / 2 = 170.
    if (width() > kCentreAbove) {
        m_column->setGeometry((width() - kColumnWidth) / 2, 0, kColumnWidth, height());
    } else {
        m_column->setGeometry(0, 0, width(), height());
    }
}

// ---- topics area -------------------------------------------------------------------------------------

QaTopicsArea::QaTopicsArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qa-topics-area"));
    setMaximumWidth(kShownWidth);
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

// Replaces the content and takes over the new widget as a child; null just removes the old one.
// Without the early return, setting the same widget again would schedule it for deletion.
void QaTopicsArea::setContent(QWidget* content)
{
    if (m_content == content) {
        return;
    }
    if (m_content) {
        m_content->hide();
        // Deferred, so the call may come from a signal of the old content itself.
        m_content->deleteLater();
    }
    m_content = content;
    if (content != nullptr) {
        // setParent() hides a widget, so show() has to follow it.
        content->setParent(this);
        place();
        content->show();
    }
}

void QaTopicsArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// The content keeps its full 264 pixels whatever the area's width, so its layout does not reflow
// during the animation and the area cuts off the rest. At width 0 it is hidden, which also keeps
// it out of the Tab order.
void QaTopicsArea::place()
{
    if (m_content) {
        m_content->setGeometry(0, 0, kShownWidth, height());
        m_content->setVisible(width() > 0);
    }
}

// ---- page --------------------------------------------------------------------------------------------

QaPage::QaPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-qa"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_topicsArea = new QaTopicsArea(this);
    m_topicsArea->setFixedWidth(QaTopicsArea::kShownWidth);
    m_widthAnimation = new QPropertyAnimation(m_topicsArea, "maximumWidth", this);
    m_widthAnimation->setDuration(kAnimationMs);
    m_widthAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // The animation drives only the maximum width. Copying each step to the minimum pins the area
    // to exactly that width; with the minimum left at 0 the layout would have no reason to give it
    // the space.
    connect(m_widthAnimation, &QPropertyAnimation::valueChanged, m_topicsArea,
            [area = m_topicsArea](const QVariant& value) { area->setMinimumWidth(value.toInt()); });
    row->addWidget(m_topicsArea);
    // The view calls back into the page: build makes the list panel and records it in
    // m_topicsPanel, and fill passes later lists to that panel along with the current selection
    // and sending flag.
    m_topicsView = new kit::AsyncValueView<QList<core::QaTopic>>(
        {.build = [this](const QList<core::QaTopic>& topics,
                         QWidget* view) { return buildTopicsPanel(topics, view); },
         .fill =
             [this](QWidget*, const QList<core::QaTopic>& topics) {
                 m_topicsPanel->setValues(topics, m_selectedTopicId, m_sending);
             }},
        {.logTag = tag(),
         .errorMessage = [](const std::exception_ptr&) { return QStringLiteral("会话列表加载失败"); },
         .buildError = &buildTopicsError,
         .loadingKey = QStringLiteral("qa-topics-loading")},
        m_topicsArea);
    m_topicsArea->setContent(m_topicsView);

    m_chatArea = new QaChatArea(this);
    m_chatArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(m_chatArea, 1);
    m_chatColumn = new QVBoxLayout(m_chatArea->column());
    m_chatColumn->setContentsMargins(0, 0, 0, 0);
    m_chatColumn->setSpacing(0);

    auto* header = new QWidget(m_chatArea->column());
    header->setObjectName(QStringLiteral("qa-header"));
    header->setFixedHeight(56);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 0, 12, 0);
    headerRow->setSpacing(8);
    m_toggle = new QToolButton(header);
    m_toggle->setAutoRaise(true);
    m_toggle->setIconSize(QSize(20, 20));
    m_toggle->setCursor(Qt::PointingHandCursor);
    connect(m_toggle, &QToolButton::clicked, this,
            [this] { setTopicsPanelCollapsed(!m_topicsPanelCollapsed); });
    headerRow->addWidget(m_toggle);
    m_title = new kit::ElidedLabel(header);
    m_title->setObjectName(QStringLiteral("qa-header-title"));
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_title->setFont(theme.font(15, QFont::DemiBold));
    m_title->setColor(colors.text);
    headerRow->addWidget(m_title, 1);
    auto* add = new QToolButton(header);
    add->setObjectName(QStringLiteral("qa-header-new-topic"));
    add->setToolTip(QStringLiteral("新建对话"));
    add->setAccessibleName(QStringLiteral("新建对话"));
    add->setAutoRaise(true);
    add->setIconSize(QSize(20, 20));
    add->setIcon(kit::appIcon(kit::AppIcon::add, colors.text, 20));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QToolButton::clicked, this, [this] { createTopic(); });
    headerRow->addWidget(add);
    m_chatColumn->addWidget(header);

    // Gives the toggle its icon and names and settles the width. It uses the toggle, the area and
    // the animation, so it cannot run before all three exist.
    applyCollapsed(false);

    auto& container = platform::providers();
    m_topicsSubscription =
        container.watch(qaTopicsProvider, [this](const platform::AsyncValue<QList<core::QaTopic>>& v) {
            showTopics(v);
            // A list that is still reloading is shown but not used to choose a topic. Right after
            // a creation it may lack the new topic, and the selection would jump to another one.
            if (v.hasValue() && !v.isLoading()) {
                queueEnsureTopicSelected();
            }
        });
    m_controllerSubscription =
        container.watch(ragQaControllerProvider, [this](const RagQaState& s) { onControllerState(s); });
    // The flag is read before the topics are shown because a panel built by showTopics() takes it
    // over. showSelection() is called as well since showTopics() returns early without a list.
    m_sending = container.read(ragQaControllerProvider).sending;
    showTopics(container.read(qaTopicsProvider));
    showSelection();

    loadTopicsPanelCollapsed();
    // After the first frame, with a list already there.
    QTimer::singleShot(0, this, [this] {
        const auto topics = platform::providers().read(qaTopicsProvider);
        if (topics.hasValue()) {
            ensureTopicSelected(topics.value());
        }
    });
}

QaPage::~QaPage() = default;

void QaPage::loadTopicsPanelCollapsed()
{
    platform::detach(tag(), QaPageFlows::loadCollapsed(QPointer<QaPage>(this)));
}

// The mark is set first so that a stored choice still being loaded cannot undo the click. The
// panel moves at once, without waiting for the write.
void QaPage::setTopicsPanelCollapsed(bool collapsed)
{
    m_collapseToggled = true;
    m_topicsPanelCollapsed = collapsed;
    applyCollapsed(true);
    platform::detach(tag(), QaPageFlows::storeCollapsed(collapsed));
}

// The toggle is named after what a click will do, not after the present state, so its object name
// changes with each turn.
void QaPage::applyCollapsed(bool animate)
{
    const kit::AppColors& colors = kit::appColorsOf(this);
    if (m_topicsPanelCollapsed) {
        m_toggle->setObjectName(QStringLiteral("qa-expand-panel"));
        m_toggle->setToolTip(QStringLiteral("展开会话列表"));
        m_toggle->setAccessibleName(QStringLiteral("展开会话列表"));
        m_toggle->setIcon(kit::appIcon(kit::AppIcon::doubleArrowRight, colors.text, 20));
    } else {
        m_toggle->setObjectName(QStringLiteral("qa-collapse-panel"));
        m_toggle->setToolTip(QStringLiteral("收起会话列表"));
        m_toggle->setAccessibleName(QStringLiteral("收起会话列表"));
        m_toggle->setIcon(kit::appIcon(kit::AppIcon::doubleArrowLeft, colors.text, 20));
    }
    const int target = m_topicsPanelCollapsed ? 0 : QaTopicsArea::kShownWidth;
    // A running animation would go on writing its own widths over the values set below.
    m_widthAnimation->stop();
    if (!animate) {
        m_topicsArea->setMinimumWidth(target);
        m_topicsArea->setMaximumWidth(target);
        return;
    }
    // The minimum is lowered so that it does not hold the area open while the maximum shrinks.
    // Starting from the present width makes a reversal smooth: a collapse interrupted at 120
    // pixels runs from 120 back to 264.
    m_topicsArea->setMinimumWidth(0);
    m_widthAnimation->setStartValue(m_topicsArea->width());
    m_widthAnimation->setEndValue(target);
    m_widthAnimation->start();
}

// Gives an empty list while nothing is loaded too. Callers that would create a topic for an empty
// list must therefore check hasValue() themselves, as the queued steps do.
QList<core::QaTopic> QaPage::currentTopics() const
{
    const auto topics = platform::providers().read(qaTopicsProvider);
    return topics.hasValue() ? topics.value() : QList<core::QaTopic>();
}

QWidget* QaPage::buildTopicsPanel(const QList<core::QaTopic>& topics, QWidget* parent)
{
    QaTopicsPanelActions actions{
        .onTopicSelected = [this](const QString& id) { selectTopic(id); },
        .onCreateTopic = [this] { createTopic(); },
        .onTopicDeleted = [this](const QString& id) { onTopicDeleted(id); },
    };
    auto* panel = new QaTopicsPanel(topics, m_selectedTopicId, m_sending, std::move(actions), parent);
    // The view's widget owns the panel. This is a QPointer, so it turns null by itself when the
    // panel is destroyed.
    m_topicsPanel = panel;
    return panel;
}

void QaPage::showTopics(const platform::AsyncValue<QList<core::QaTopic>>& topics)
{
    // Comes first because it may build the panel that the steps below refer to.
    m_topicsView->setValue(topics);
    // The conversation list (or its loading and error views) is made after the page: it takes its
    // Tab turn in the left column, before the chat column.
    kit::takeTurnWhereHeld(m_topicsArea);
    // The view now shows its loading or error content, so later updates must not reach for the
    // panel. The question panel and the selection stay as they are.
    if (!topics.hasValue()) {
        m_topicsPanel = nullptr;
        return;
    }
    showSelection();
}

void QaPage::onControllerState(const RagQaState& state)
{
    // The end of an answer is the step from sending to not sending, so the old flag is compared
    // before it is overwritten. Invalidating on every state would reload the list again and again
    // while an answer is under way.
    const bool finished = m_sending && !state.sending;
    m_sending = state.sending;
    if (m_topicsPanel) {
        m_topicsPanel->setValues(currentTopics(), m_selectedTopicId, m_sending);
    }
    if (finished) {
        platform::providers().invalidate(qaTopicsProvider);
    }
}

// Deferred until the current notification is over, so that selecting or creating does not run
// inside it. The list is read anew when the timer fires, and the timer lapses if the page is
// destroyed first.
void QaPage::queueEnsureTopicSelected()
{
    QTimer::singleShot(0, this, [this] {
        const auto topics = platform::providers().read(qaTopicsProvider);
        if (topics.hasValue()) {
            ensureTopicSelected(topics.value());
        }
    });
}

void QaPage::ensureTopicSelected(const QList<core::QaTopic>& topics)
{
    if (m_autoCreating) {
        return;
    }
    if (!topics.isEmpty()) {
        m_autoCreationSpent = false;
    }
    const auto listed = [&topics](const QString& id) {
        return std::any_of(topics.begin(), topics.end(),
                           [&id](const core::QaTopic& t) { return t.id == id; });
    };
    // A selection still in the list is left alone. With topics A and B and B selected, nothing
    // changes; once B is gone from the list, the steps below choose again.
    if (m_selectedTopicId && listed(*m_selectedTopicId)) {
        return;
    }
    if (topics.isEmpty()) {
        // One automatic creation until a list with topics arrives; after it "暂无对话" stays.
        if (m_autoCreationSpent) {
            return;
        }
        // Both flags are set before the coroutine starts. It clears m_autoCreating when it ends,
        // so setting that flag afterwards could leave it on for good if the creation finished at
        // once.
        m_autoCreationSpent = true;
        m_autoCreating = true;
        platform::detach(tag(), QaPageFlows::create(QPointer<QaPage>(this), true));
        return;
    }
    // While an answer is being produced, its own topic is preferred over the first one, so a newly
    // built page returns to the running conversation. A session that is not among the topics is
    // passed over.
    auto& controller = platform::providers().notifier(ragQaControllerProvider);
    if (controller.state().sending && controller.sessionId() && listed(*controller.sessionId())) {
        selectTopic(*controller.sessionId());
        return;
    }
    // The list cannot be empty here, as that case has returned above.
    selectTopic(topics.first().id);
}

void QaPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_autoCreationFailed) {
        m_autoCreationFailed = false;
        // Without this the queued step would find the one automatic creation used up and do
        // nothing. The failure flag is cleared too, so each failure leads to a single new attempt.
        m_autoCreationSpent = false;
        queueEnsureTopicSelected();
    }
}

void QaPage::createTopic()
{
    platform::detach(tag(), QaPageFlows::create(QPointer<QaPage>(this), false));
}

// Without a selection the comparison is false. Otherwise the page is left with no topic until a
// settled list reaches ensureTopicSelected().
void QaPage::onTopicDeleted(const QString& topicId)
{
    if (m_selectedTopicId == topicId) {
        m_selectedTopicId.reset();
        showSelection();
    }
}

// The id is not checked against the list, because a topic just created may not be listed yet.
void QaPage::selectTopic(const QString& topicId)
{
    m_selectedTopicId = topicId;
    showSelection();
}

// Brings the title, the list panel and the question panel in line with m_selectedTopicId. It can
// be called repeatedly, and the title is empty when nothing is selected or the id is not in the
// list.
void QaPage::showSelection()
{
    const QList<core::QaTopic> topics = currentTopics();
    QString title;
    if (m_selectedTopicId) {
        for (const core::QaTopic& topic : topics) {
            if (topic.id == *m_selectedTopicId) {
                title = topic.title;
                break;
            }
        }
    }
    m_title->setText(title);
    if (m_topicsPanel) {
        m_topicsPanel->setValues(topics, m_selectedTopicId, m_sending);
    }
    if (!m_selectedTopicId) {
        if (m_questionPanel) {
            m_questionPanel->hide();
            m_questionPanel->deleteLater();
            // Cleared at once, although the widget itself goes later: a selection made in between
            // then builds a new panel and does not reuse the one about to be deleted.
            m_questionPanel = nullptr;
        }
        return;
    }
    // An existing panel is switched to the topic and not rebuilt, so at most one question panel
    // sits in the column.
    if (m_questionPanel) {
        m_questionPanel->setSession(*m_selectedTopicId, QStringLiteral("recent"));
        return;
    }
    RagQaPanelHooks hooks{
        .openMeeting =
            [](const QString& meetingId) {
                platform::providers()
                    .read(platform::routerProvider)
                    ->go(shell::postMeetingLocation(meetingId));
            },
        .openProxySettings =
            [this] { platform::detach(tag(), shared::showProxyDialog(QPointer<QWidget>(this))); },
    };
    auto* panel =
        new RagQaPanel(*m_selectedTopicId, QStringLiteral("recent"), std::move(hooks), m_chatArea->column());
    m_questionPanel = panel;
    // The stretch gives the panel all the height left below the header, whose height is fixed.
    m_chatColumn->addWidget(panel, 1);
    // Made after the page: the question panel takes its Tab turn below the chat header.
    kit::takeTurnWhereHeld(m_chatArea);
}

} // namespace norvale::review
