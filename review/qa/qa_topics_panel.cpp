/*
 * Shows the topics in a side panel and runs the rename and delete flows for one of them. The page
 * pushes in topics, selection and busy state; a change in these, or in the trimmed search text,
 * rebuilds all the rows. A row's menu button opens a popup whose choice starts a detached
 * coroutine: it asks in a dialog, calls the API port and then invalidates the topics provider. The
 * panel does not edit its own list after a flow, so the result reaches it through setValues. The
 * coroutines hold the panel weakly, because it can be destroyed while they wait.
 */
#include "review/qa/qa_topics_panel.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/confirm_dialog.h"
#include "kit/tab_turn.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/pressable.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/state/provider_container.h"
#include "review/qa/qa_rename_dialog.h"
#include "review/qa/qa_topics.h"
#include "review/qa/rag_qa_controller.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

constexpr int kRowHeight = 52;

QString tag()
{
    return QString::fromLatin1(kQaTag);
}

// Whether the user whose topics these are is still the signed-in one: the user-scoped controller
// that was there when the flow began is still alive.
platform::AliveToken userScopeToken()
{
    return platform::providers().notifier(ragQaControllerProvider).aliveToken();
}

// One topic: its title (bold when selected) and subtitle, highlighted when selected.
class TopicRow final : public kit::Pressable {
public:
    TopicRow(const core::QaTopic& topic, bool selected, std::function<void()> onTap, QWidget* parent)
        : kit::Pressable(parent), m_topic(topic), m_selected(selected)
    {
        setObjectName(QStringLiteral("qa-topic-item-") + topic.id);
        setFixedHeight(kRowHeight);
        setLabel(topic.title);
        setAccessibleRole(QAccessible::ListItem);
        if (onTap) {
            QObject::connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
        }
    }

    // Set after construction, because the button is itself a child of this row. While it is null,
    // the text may run to 8 px from the right edge.
    QToolButton* menuButton = nullptr;

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const kit::AppTheme& theme = kit::appThemeOf(this);
        const kit::AppColors& colors = kit::appColorsOf(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        // Selection wins over hover, so a selected row does not change its fill under the mouse.
        if (m_selected) {
            painter.fillPath(shape, kit::withOpacity(theme.scheme.primary, 0.10));
        } else if (isHovered()) {
            painter.fillPath(shape, kit::withOpacity(theme.scheme.onSurface, 0.04));
        }
        // The text starts at x = 12 and stops 4 px before the menu button: with the button at x =
        // 200, right is 196 and the text gets 184 px. The clamp keeps a very narrow row from
        // producing a negative width.
        const int right = menuButton != nullptr ? menuButton->x() - 4 : width() - 8;
        const int textWidth = std::max(0, right - 12);
        const QFont titleFont = theme.font(14, m_selected ? QFont::Bold : QFont::Normal);
        const QFont subtitleFont = theme.font(12);
        const bool hasSubtitle = !m_topic.subtitle.isEmpty();
        const int titleHeight = QFontMetrics(titleFont).height();
        const int subtitleHeight = QFontMetrics(subtitleFont).height();
        // Centres the text block in the row. With a 20 px title, a 16 px subtitle and the 2 px
        // gap, a 52 px row starts its text at (52 - 38) / 2 = 7; a title alone starts at (52 - 20)
        // / 2 = 16.
        int y =
            hasSubtitle ? (height() - titleHeight - subtitleHeight - 2) / 2 : (height() - titleHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(colors.text);
        painter.drawText(QRect(12, y, textWidth, titleHeight),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetrics(titleFont).elidedText(m_topic.title, Qt::ElideRight, textWidth));
        if (hasSubtitle) {
            y += titleHeight + 2;
            painter.setFont(subtitleFont);
            painter.setPen(colors.secondaryText);
            painter.drawText(
                QRect(12, y, textWidth, subtitleHeight),
                Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                QFontMetrics(subtitleFont).elidedText(m_topic.subtitle, Qt::ElideRight, textWidth));
        }
    }

private:
    core::QaTopic m_topic;
    bool m_selected;
};

// The parameters are taken by value because the flow runs detached: the coroutine still needs the
// topic after its caller has returned, when a reference could dangle.
QCoro::Task<void> runRename(QPointer<QaTopicsPanel> panel, core::QaTopic topic)
{
    // Looked up before the first await, while the panel is still there to search from.
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(panel);
    // Taken before the first suspension as well: after the dialog or the call it would describe
    // whoever is signed in by then, not the user who began the flow.
    const platform::AliveToken sameUser = userScopeToken();
    auto ask = showQaRenameDialog(panel, topic.title);
    const std::optional<QString> title = co_await std::move(ask);
    // Nothing is sent when the dialog gave no title or when the panel went away while it was open.
    if (!title || !panel || title->trimmed().isEmpty()) {
        co_return;
    }
    try {
        auto call =
            platform::providers().read(core::apiPortProvider)->renameQaTopic(topic.id, title->trimmed());
        co_await std::move(call);
    } catch (const core::ApiError& error) {
        // An API error carries a code and a message, so the user gets a specific reason; any other
        // exception falls through to the general text in the next handler.
        core::logError(
            tag(),
            QStringLiteral("topic rename failed: %1: %2 %3").arg(topic.id, error.code(), error.message()));
        // The failure is logged in either case, but shown only while the panel exists.
        if (panel) {
            kit::showPlainSnackBarOn(messenger,
                                     QStringLiteral("重命名失败：") +
                                         core::errorMessageFor(core::QsException::fromApiError(error)));
        }
        co_return;
    } catch (...) {
        core::logError(tag(), QStringLiteral("topic rename failed: %1: %2")
                                  .arg(topic.id, core::describeError(std::current_exception())));
        if (panel) {
            kit::showPlainSnackBarOn(messenger, QStringLiteral("重命名失败，请重试"));
        }
        co_return;
    }
    // The rename has gone through at this point. If the user scope ended during the call, the
    // refresh and the usage event are skipped, since they would land in another user's session.
    if (!sameUser) {
        co_return;
    }
    // The panel is not checked here: the list belongs to the provider, so it is refreshed even if
    // the panel was closed during the call.
    platform::providers().invalidate(qaTopicsProvider);
    trackQaSessionManaged(QStringLiteral("rename"));
}

// Follows the same order as runRename: take the messenger and the user token, ask, call, check the
// user, refresh. It differs in telling the page about the deleted topic at the end.
QCoro::Task<void> runDelete(QPointer<QaTopicsPanel> panel, core::QaTopic topic,
                            std::function<void(const QString&)> onDeleted)
{
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(panel);
    const platform::AliveToken sameUser = userScopeToken();
    kit::ConfirmDialogOptions options;
    options.cancelKey = QStringLiteral("qa-delete-cancel");
    options.confirmKey = QStringLiteral("qa-delete-confirm");
    options.destructive = true;
    auto ask = kit::showConfirmDialog(panel, QStringLiteral("删除"),
                                      QStringLiteral("删除后无法恢复，确定删除该对话吗？"),
                                      QStringLiteral("删除对话"), options);
    const std::optional<bool> confirmed = co_await std::move(ask);
    // Only an explicit true goes on: an empty optional is unequal to true, so an answer of none
    // stops the flow just as false does.
    if (confirmed != true || !panel) {
        co_return;
    }
    try {
        auto call = platform::providers().read(core::apiPortProvider)->deleteQaTopic(topic.id);
        co_await std::move(call);
    } catch (...) {
        core::logError(tag(), QStringLiteral("topic delete failed: %1: %2")
                                  .arg(topic.id, core::describeError(std::current_exception())));
        if (panel) {
            kit::showPlainSnackBarOn(messenger, QStringLiteral("删除失败，请重试"));
        }
        co_return;
    }
    if (!sameUser) {
        co_return;
    }
    platform::providers().invalidate(qaTopicsProvider);
    trackQaSessionManaged(QStringLiteral("delete"));
    // Unlike the refresh and the usage event, the callback needs the panel to be alive, because
    // what it captured may not outlive the panel. It runs last, when the provider has already been
    // invalidated.
    if (panel && onDeleted) {
        onDeleted(topic.id);
    }
}

} // namespace

// ---- menu ------------------------------------------------------------------------------------------

QaTopicMenu::QaTopicMenu(bool deleteEnabled, std::function<void(const QString& value)> onChosen,
                         QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("qa-topic-menu-popup"));
    // A Qt::Popup closes when the user clicks outside it, and closing deletes it, so the opener
    // keeps no pointer to the menu.
    setAttribute(Qt::WA_DeleteOnClose);
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    const auto item = [&](const QString& key, kit::AppIcon icon, const QString& label, const QString& value,
                          const QColor& color, bool enabled) {
        kit::AppButtonLook look;
        look.foreground = color;
        look.minHeight = 34;
        auto* button = kit::createAppButton(kit::AppButtonStyle::text, label, this, look);
        button->setObjectName(key);
        button->setIcon(kit::appIcon(icon, color, 16));
        button->setEnabled(enabled);
        // Appended to the sheet the button already has, because setStyleSheet replaces the whole
        // sheet and would drop the earlier rules.
        button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton { text-align: left; }"));
        connect(button, &QPushButton::clicked, this, [this, onChosen, value] {
            // Closing first takes the popup off the screen before the choice opens a dialog.
            // Delete-on-close waits for the event loop, so the captured callback and value are
            // still there for the call below.
            close();
            if (onChosen) {
                onChosen(value);
            }
        });
        column->addWidget(button);
    };
    item(QStringLiteral("qa-topic-menu-rename"), kit::AppIcon::edit, QStringLiteral("重命名"),
         QStringLiteral("rename"), kit::appColorsOf(parent).text, true);
    item(QStringLiteral("qa-topic-menu-delete"), kit::AppIcon::trash, QStringLiteral("删除"),
         QStringLiteral("delete"), theme.scheme.error, deleteEnabled);
    setMinimumWidth(140);
}

void QaTopicMenu::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), kit::appThemeOf(this).scheme.surface);
    painter.setPen(QPen(kit::appColorsOf(this).border, 1));
    // Inset by half a pixel so that the 1 px pen fills whole pixels and stays inside the widget:
    // at a width of 140 the side lines lie at 0.5 and 139.5.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- panel -----------------------------------------------------------------------------------------

QaTopicsPanel::QaTopicsPanel(QList<core::QaTopic> topics, std::optional<QString> selectedTopicId, bool busy,
                             QaTopicsPanelActions actions, QWidget* parent)
    : QWidget(parent), m_topics(std::move(topics)), m_selectedTopicId(std::move(selectedTopicId)),
      m_busy(busy), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("qa-topics-panel"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* column = new QVBoxLayout(this);
    // The right margin is one pixel wider than the left, which leaves room for the border line
    // that paintEvent draws there.
    column->setContentsMargins(12, 12, 13, 12);
    column->setSpacing(10);

    auto* create = kit::createAppButton(kit::AppButtonStyle::tonal, QStringLiteral("新建对话"), this);
    create->setObjectName(QStringLiteral("qa-new-topic"));
    create->setIcon(kit::appIcon(kit::AppIcon::add, theme.scheme.onSecondaryContainer, 16));
    connect(create, &QPushButton::clicked, this, [this] {
        if (m_actions.onCreateTopic) {
            m_actions.onCreateTopic();
        }
    });
    column->addWidget(create);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("qa-topic-search"));
    QAction* searchIcon =
        m_search->addAction(kit::appIcon(kit::AppIcon::search, kit::appColorsOf(parent).secondaryText, 16),
                            QLineEdit::LeadingPosition);
    searchIcon->setText(QStringLiteral("搜索"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString query = text.trimmed();
        // The trimmed texts are compared, so going from "plan" to "plan " rebuilds nothing.
        // Trimming here also meets what filterQaTopics expects of its callers.
        if (query != m_searchQuery) {
            m_searchQuery = query;
            rebuildRows();
        }
    });
    column->addWidget(new kit::DecoratedField(
        m_search, kit::compactFieldDecoration(this, QStringLiteral("搜索对话…")), this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("qa-topics-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::applySlimScrollBar(m_scroll);
    column->addWidget(m_scroll, 1);
    // Comes last because it puts its result into m_scroll, which must exist by then.
    rebuildRows();
}

void QaTopicsPanel::setValues(QList<core::QaTopic> topics, std::optional<QString> selectedTopicId, bool busy)
{
    // Equal values return early because a rebuild replaces every row widget, including one that
    // has the focus. The comparison has to come before the moves below, which empty the arguments.
    if (topics == m_topics && selectedTopicId == m_selectedTopicId && busy == m_busy) {
        return;
    }
    m_topics = std::move(topics);
    m_selectedTopicId = std::move(selectedTopicId);
    m_busy = busy;
    rebuildRows();
}

QStringList QaTopicsPanel::shownTopicIds() const
{
    return m_shownIds;
}

QStringList QaTopicsPanel::shownGroups() const
{
    return m_shownGroups;
}

// Returns a pointer into m_topics, or null for an unknown id. It holds only until the list is next
// replaced, so a caller that needs the topic for longer must copy it.
const core::QaTopic* QaTopicsPanel::topicById(const QString& topicId) const
{
    for (const core::QaTopic& topic : m_topics) {
        if (topic.id == topicId) {
            return &topic;
        }
    }
    return nullptr;
}

// Builds a complete new set of rows from the stored topics and search text, then swaps it into the
// scroll area. The shown ids and group labels are refilled in the same pass, so they follow the
// order on screen.
void QaTopicsPanel::rebuildRows()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* rows = new QWidget();
    rows->setObjectName(QStringLiteral("qa-topics-rows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_shownIds.clear();
    m_shownGroups.clear();

    const QList<core::QaTopic> shown = filterQaTopics(m_topics, m_searchQuery);
    if (shown.isEmpty()) {
        auto* none = kit::createPlainLabel(m_searchQuery.isEmpty() ? QStringLiteral("暂无对话")
                                                                   : QStringLiteral("无匹配对话"),
                                           theme.font(13), colors.secondaryText, rows);
        none->setObjectName(QStringLiteral("qa-topics-none"));
        none->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(none);
        column->addStretch(1);
    } else {
        // One clock reading serves the whole pass. If each group read the clock anew and midnight
        // fell between two of them, a topic already listed under today could match yesterday too
        // and appear twice.
        const QDateTime now = platform::appClock().now();
        for (const QaTopicDateGroup group : {QaTopicDateGroup::today, QaTopicDateGroup::yesterday,
                                             QaTopicDateGroup::last7Days, QaTopicDateGroup::earlier}) {
            bool labelled = false;
            for (const core::QaTopic& topic : shown) {
                // The filtered list is walked once for each group, so the groups come in the fixed
                // order above and topics keep their list order within a group.
                if (topicDateGroup(topic.timeMs, now) != group) {
                    continue;
                }
                // The heading is made at the group's first match, so a group without topics gets
                // none.
                if (!labelled) {
                    labelled = true;
                    const QString label = topicDateGroupLabel(group);
                    m_shownGroups << label;
                    auto* heading = kit::createPlainLabel(label, theme.font(12, QFont::DemiBold),
                                                          colors.secondaryText, rows);
                    heading->setContentsMargins(12, 8, 0, 4);
                    column->addWidget(heading);
                }
                m_shownIds << topic.id;
                // A copy for the lambdas below, which outlive this loop and the filtered list.
                const QString id = topic.id;
                // An empty optional equals no id, so with nothing selected no row is highlighted.
                const bool selected = m_selectedTopicId == id;
                auto* row = new TopicRow(
                    topic, selected,
                    [this, id] {
                        if (m_actions.onTopicSelected) {
                            m_actions.onTopicSelected(id);
                        }
                    },
                    rows);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 6, 0);
                // The layout holds only the menu button: the stretch pushes it to the right, and
                // the row paints its own texts in the space that is left.
                line->addStretch(1);
                auto* menu = new QToolButton(row);
                menu->setObjectName(QStringLiteral("qa-topic-menu-") + id);
                menu->setToolTip(QStringLiteral("会话操作"));
                menu->setAccessibleName(QStringLiteral("会话操作"));
                menu->setAutoRaise(true);
                menu->setIcon(kit::appIcon(kit::AppIcon::moreHoriz, colors.secondaryText, 18));
                menu->setIconSize(QSize(18, 18));
                menu->setCursor(Qt::PointingHandCursor);
                connect(menu, &QToolButton::clicked, this, [this, id] { openTopicMenu(id); });
                line->addWidget(menu);
                row->menuButton = menu;
                column->addWidget(row);
            }
        }
        column->addStretch(1);
    }
    if (m_rows) {
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_rows = rows;
    m_scroll->setWidget(rows);
    // The rows are made after the search field: they take their Tab turn below it, as they stand.
    kit::takeTurnWhereHeld(m_scroll);
}

void QaTopicsPanel::openTopicMenu(const QString& topicId)
{
    const core::QaTopic* found = topicById(topicId);
    if (found == nullptr) {
        return;
    }
    // Copied because setValues can replace m_topics while the menu is open, which would leave
    // `found` dangling.
    const core::QaTopic topic = *found;
    // Deleting is off only for the selected topic while the page is busy: with "a" selected, "a"
    // cannot be deleted but "b" can. Renaming stays available for both.
    const bool deleteEnabled = !(m_busy && m_selectedTopicId == topicId);
    auto* menu = new QaTopicMenu(
        deleteEnabled,
        [panel = QPointer<QaTopicsPanel>(this), topic](const QString& value) {
            if (!panel) {
                return;
            }
            if (value == QStringLiteral("rename")) {
                panel->renameTopic(topic);
            } else if (value == QStringLiteral("delete")) {
                panel->deleteTopic(topic);
            }
        },
        this);
    menu->adjustSize();
    // The button is found by the name rebuildRows gave it, since this method can also be called
    // without a click. A topic hidden by the search has no button, and its menu then opens at the
    // panel's top left corner.
    QWidget* anchor = findChild<QWidget*>(QStringLiteral("qa-topic-menu-") + topicId);
    const QPoint at =
        anchor != nullptr ? anchor->mapToGlobal(QPoint(0, anchor->height())) : mapToGlobal(QPoint(0, 0));
    menu->move(at);
    menu->show();
}

void QaTopicsPanel::renameTopic(const core::QaTopic& topic)
{
    // Returns at once; the flow goes on by itself and reaches the panel only through the weak
    // pointer.
    platform::detach(tag(), runRename(QPointer<QaTopicsPanel>(this), topic));
}

void QaTopicsPanel::deleteTopic(const core::QaTopic& topic)
{
    // The flow gets its own copy of the callback, so it does not read m_actions after an await,
    // when the panel may be gone.
    platform::detach(tag(), runDelete(QPointer<QaTopicsPanel>(this), topic, m_actions.onTopicDeleted));
}

void QaTopicsPanel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setPen(QPen(kit::appColorsOf(this).border, 1));
    // Centred in the last pixel column, at x = 279.5 for a width of 280, so no part of the line
    // falls outside the panel.
    painter.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
}

} // namespace norvale::review
