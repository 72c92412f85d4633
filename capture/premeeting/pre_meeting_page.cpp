/*
 * Lets the user enter a meeting's title, agenda, materials and participants beforehand, then
 * either start the meeting with them or store them as a draft. What is typed lives in the shared
 * form behind preMeetingDraftProvider: edits are written there, and fillFromDraft copies it back
 * into the fields. Starting, saving and loading run as detached coroutines that check the guarded
 * page pointer after their waits before touching the page. The page also holds its own draft id,
 * and a load compares it after each wait so that a late answer for another draft is dropped. When
 * a draft's materials cannot be read, starting and saving are refused until a load succeeds or the
 * page changes draft.
 */
#include "capture/premeeting/pre_meeting_page.h"

#include "capture/premeeting/pre_meeting_draft.h"
#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/config/config_keys.h"
#include "core/config/settings_view_notifier.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "core/services/config_service.h"
#include "core/usage/usage_events.h"
#include "core/utils/code_points.h"
#include "kit/app_buttons.h"
#include "kit/app_host.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "kit/widgets/code_point_limit_formatter.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "platform/router/start_focus.h"
#include "shared/materials/material_card.h"
#include "shared/materials/paste_shortcut.h"
#include "shared/meeting_form/form_section_card.h"
#include "shared/meeting_form/hotword_pipeline.h"
#include "shared/meeting_form/participants_editor.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shell/navigation/app_locations.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvale::capture {

namespace {

const QString kTag = QStringLiteral("pre-meeting");
// Shared by the form and the button bar below it, so both columns stop growing at the same width
// in a wide window.
constexpr int kContentWidth = 800;
// Both limits count code points, not UTF-16 units: an emoji stored as a surrogate pair uses one of
// the 100.
constexpr int kTitleLimit = 100;
constexpr int kAgendaLimit = 500;

// Sends the field's name only, not what was typed in it. Callers check m_reportedFields first,
// since nothing here stops a repeat.
void fieldFilled(const QString& field)
{
    core::trackEventProps(QStringLiteral("premeeting_field_filled"), {{QStringLiteral("field"), field}});
}

// Counts code points, so a surrogate pair is one character. Both edges belong to the middle
// bucket: 49 gives lt_50, 50 and 200 give 50_200, 201 gives gt_200.
QString agendaDepth(const QString& agenda)
{
    const qsizetype length = agenda.toStdU32String().size();
    if (length < 50) {
        return QStringLiteral("lt_50");
    }
    return length <= 200 ? QStringLiteral("50_200") : QStringLiteral("gt_200");
}

// Small counts are reported exactly and larger ones as a range: 2 gives "2", 3 and 5 give "3_5", 6
// gives "gt_5".
QString participantBucket(qsizetype count)
{
    if (count <= 2) {
        return QString::number(count);
    }
    return count <= 5 ? QStringLiteral("3_5") : QStringLiteral("gt_5");
}

// Exact up to three, then one open bucket: 3 gives "3", 4 gives "gt_3".
QString materialBucket(qsizetype count)
{
    return count <= 3 ? QString::number(count) : QStringLiteral("gt_3");
}

// A column at most `width` wide, centred in its row.
QWidget* centred(QWidget* inner, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    inner->setParent(row);
    inner->setMaximumWidth(kContentWidth);
    // The stretch of 100 against 1 on each side gives the inner widget nearly the whole row until
    // it reaches its maximum; the side stretches then share the rest. A row of 600 leaves it about
    // 588, a row of 1200 leaves it 800 with 200 on each side.
    line->addWidget(inner, 100);
    line->addStretch(1);
    return row;
}

// The button shows only an icon, so the tooltip also serves as its accessible name. The icon's
// colour is taken from the parent's theme once, when the button is made.
QToolButton* barButton(kit::AppIcon icon, const QString& tooltip, const QString& key, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(kit::appIcon(icon, kit::appColorsOf(parent).primaryText, 20));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Grows the agenda editor with its text up to three lines: as high as those lines are laid out, since
// a Chinese line, drawn from a fallback font, is taller than the editor font's own line spacing.
void fitAgendaHeight(QPlainTextEdit* agenda)
{
    // The lowest height a line may count for, and the height given to a block that has no laid-out
    // lines.
    const qreal emptyLine = QFontMetricsF(agenda->font()).height();
    qreal height = 0;
    int lines = 0;
    // The limit of three counts lines as drawn, not paragraphs: one long paragraph wrapped into
    // three lines fills it just as three short paragraphs do.
    for (QTextBlock block = agenda->document()->begin(); block.isValid() && lines < 3; block = block.next()) {
        const QTextLayout* layout = block.layout();
        const int count = layout != nullptr ? layout->lineCount() : 0;
        // A block without a layout yet still takes one line, so the editor does not collapse
        // before its text is laid out.
        if (count == 0) {
            height += emptyLine;
            ++lines;
            continue;
        }
        for (int i = 0; i < count && lines < 3; ++i, ++lines) {
            height += std::max(layout->lineAt(i).height(), emptyLine);
        }
    }
    if (lines == 0) {
        height = emptyLine;
    }
    // The document margin and the frame each count twice, for top and bottom. Three lines of 20
    // with a margin of 4 and a frame of 1 give 60 + 8 + 2 + 6 = 76.
    const int margin = static_cast<int>(std::ceil(agenda->document()->documentMargin()));
    agenda->setFixedHeight(static_cast<int>(std::ceil(height)) + 2 * margin + 2 * agenda->frameWidth() + 6);
}

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// The page's awaited flows: free coroutines over a guarded pointer, so a page closed meanwhile is
// never touched.
struct PreMeetingFlows {
    // Brings the recording switch up to date, checks that the draft still exists, then opens the
    // live page. The pointer and the form are taken by value so that the coroutine's frame owns
    // them across its waits.
    static QCoro::Task<void> start(QPointer<PreMeetingPage> page, shell::PreMeetingSnapshot form)
    {
        const auto config = platform::providers().read(core::configServiceProvider);
        QCoro::Task<core::Result<std::optional<QString>>> read =
            config->get(QString::fromLatin1(core::config_keys::recordingEnabled));
        const core::Result<std::optional<QString>> stored = co_await std::move(read);
        if (!page) {
            co_return;
        }
        if (stored.isOk()) {
            // A key that was never stored leaves the value in memory as it is. Any stored text
            // other than "true" turns recording off.
            if (const std::optional<QString>& value = stored.value()) {
                platform::providers()
                    .notifier(core::settingsViewProvider)
                    .updateRecordingEnabled(*value == QStringLiteral("true"));
            }
        } else {
            // A failed read does not stop the start: it is logged and the value in memory stays in
            // force.
            core::logWarn(QStringLiteral("meeting"),
                          QStringLiteral("录音备份开关键读取失败（controller 沿用内存值）: ") +
                              core::wireNameOf(stored.error().code()),
                          stored.error().toText());
        }
        if (form.draftMeetingId) {
            // A draft deleted since the form took it is not recorded into: the meeting starts new.
            const QString id = *form.draftMeetingId;
            // The list is fetched again because the one in memory may still show a draft that has
            // since been deleted.
            QCoro::Task<bool> listing =
                platform::providers().notifier(shared::meetingsListProvider).loadSilent();
            co_await std::move(listing);
            if (!page) {
                co_return;
            }
            // Taken after the wait, and no further wait follows while the reference is in use, so
            // it reads the refreshed state.
            const shared::MeetingsListState& list = platform::providers().read(shared::meetingsListProvider);
            // Only a list that has data can prove the draft gone. Without one the id is kept and
            // the meeting starts with it.
            if (list.hasValue() && !isDraft(list, id)) {
                core::logWarn(kTag, QStringLiteral("草稿不存在或已失效: ") + id);
                forgetDraft(page, id);
                form.draftMeetingId.reset();
            }
        }
        // Cleared so that the next form filled in on this page reports its fields anew.
        page->m_reportedFields.clear();
        page->navigate(shell::locations::meeting,
                       shell::meetingExtra(shell::AutoStartEntry{std::move(form)}));
    }

    // Whether `id` is listed as a planned meeting, the only kind a form may stand for.
    static bool isDraft(const shared::MeetingsListState& list, const QString& id)
    {
        return std::any_of(list.meetings.begin(), list.meetings.end(), [&](const core::MeetingSummary& m) {
            return m.id == id && m.status == core::MeetingStatus::planned;
        });
    }

    // The form no longer stands for the draft `id` (deleted, or no draft): what is typed stays and
    // becomes a new draft.
    static void forgetDraft(const QPointer<PreMeetingPage>& page, const QString& id)
    {
        // The page and the shared form are tested separately: either may have moved to another
        // draft during a wait, and the form outlives a closed page. An empty optional never equals
        // an id, so a page without a draft is left alone.
        if (page && page->m_draftMeetingId == id) {
            page->m_draftMeetingId.reset();
            // Must be cleared here when a load calls this: with the id gone, that load's Finish no
            // longer sees the page as current and would leave the flag set, blocking later loads.
            page->m_loadingDraft = false;
        }
        auto& draft = platform::providers().notifier(preMeetingDraftProvider);
        if (draft.state().draftMeetingId == id) {
            draft.setDraftMeetingId(std::nullopt);
        }
    }

    // An empty agenda or participant list is sent as absent, while materials are sent as a list
    // even when empty. That is why a form whose materials could not be read must not get this far.
    // The form is taken by value so that it outlives the wait.
    static QCoro::Task<QString> sendDraft(std::shared_ptr<core::ApiPort> port, shell::PreMeetingSnapshot form)
    {
        QCoro::Task<QString> call = port->meetingSaveDraft(
            form.draftMeetingId, form.title,
            form.agenda.isEmpty() ? std::nullopt : std::optional<QString>(form.agenda),
            form.participants.isEmpty() ? std::nullopt
                                        : std::optional<QList<core::Participant>>(form.participants),
            form.materials);
        const QString id = co_await std::move(call);
        co_return id;
    }

    // Stores the form, retrying once as a new draft if its draft is gone, then reloads the
    // meetings list and goes there. Every path that ends with the page still open clears m_busy,
    // which saveDraft set.
    static QCoro::Task<void> save(QPointer<PreMeetingPage> page, shell::PreMeetingSnapshot form)
    {
        const auto port = platform::providers().read(core::apiPortProvider);
        try {
            QString id;
            bool draftGone = false;
            // This inner try covers only the first attempt. C++ does not allow co_await inside a
            // catch handler, so the handler just sets a flag and the second attempt runs after it.
            try {
                QCoro::Task<QString> call = sendDraft(port, form);
                id = co_await std::move(call);
            } catch (const core::ApiError& error) {
                // Any other error, or this one for a form sent without a draft id, goes on to the
                // outer handlers; a retry would send the same request again.
                if (error.code() != QLatin1String("DRAFT_NOT_FOUND") || !form.draftMeetingId) {
                    throw;
                }
                draftGone = true;
            }
            if (draftGone) {
                // The draft was deleted since the form took it: what is typed is stored as a new one.
                core::logWarn(kTag, QStringLiteral("草稿不存在或已失效: ") + *form.draftMeetingId);
                // Runs before the reset below because it needs the old id. It also accepts a
                // closed page, and the second send goes ahead even then, so what was typed is
                // still stored.
                forgetDraft(page, *form.draftMeetingId);
                form.draftMeetingId.reset();
                QCoro::Task<QString> call = sendDraft(port, form);
                id = co_await std::move(call);
            }
            if (!page) {
                co_return;
            }
            // The id goes to both the page and the shared form, so a later save updates this draft
            // instead of adding another, even from a page opened afresh.
            page->m_draftMeetingId = id;
            platform::providers().notifier(preMeetingDraftProvider).setDraftMeetingId(id);
            core::trackEvent(QStringLiteral("premeeting_draft_saved"));
            page->m_reportedFields.clear();
            // Awaited before leaving so that the meetings page opens with the new draft in its
            // list. m_busy is still set, so a second click during the reload does nothing.
            QCoro::Task<void> reload = platform::providers().notifier(shared::meetingsListProvider).load();
            co_await std::move(reload);
            if (!page) {
                co_return;
            }
            // The message is shown on the app's host, or failing that the page's messenger,
            // because the page is about to be left. All work on the page is finished before
            // navigate, and the page is not used after it.
            const QPointer<QWidget> host = kit::appHost() ? kit::appHost() : kit::snackBarMessengerOf(page);
            page->m_busy = false;
            page->refreshButtons();
            kit::showAppSnackBarOn(host, QStringLiteral("已暂存，可在会议记录中找到"),
                                   kit::AppSnackBarType::success);
            page->navigate(shell::locations::meetings);
            co_return;
        } catch (const core::ApiError& error) {
            // Caught ahead of the general handler because an ApiError carries a code from which a
            // specific message can be made.
            core::logWarn(kTag, QStringLiteral("meetingSaveDraft failed (ApiError)"), describe(error));
            if (page) {
                kit::showAppError(page, core::errorMessageFor(core::QsException::fromApiError(error)));
            }
        } catch (const std::logic_error&) {
            // A logic error is a programming fault, so the buttons are freed and it is thrown on
            // instead of being shown as a failed save. It derives from std::exception and must
            // therefore be caught before it.
            if (page) {
                page->m_busy = false;
                page->refreshButtons();
            }
            throw;
        } catch (const std::exception& error) {
            core::logWarn(kTag, QStringLiteral("meetingSaveDraft failed"), describe(error));
            if (page) {
                kit::showAppError(page, QStringLiteral("暂存失败，请重试"));
            }
        }
        // Reached only after a failure that was logged, since success returns earlier. The typed
        // form is untouched, so the user can press save again.
        if (page) {
            page->m_busy = false;
            page->refreshButtons();
        }
    }

    // True while the page is shown and still stands for `id`.
    static bool current(const QPointer<PreMeetingPage>& page, const QString& id)
    {
        return page && page->m_draftMeetingId == id;
    }

    // Reads the stored draft in two waits, first the meetings list and then its materials, and
    // replaces the shared form only once both have ended.
    static QCoro::Task<void> load(QPointer<PreMeetingPage> page, QString id)
    {
        // Clears the loading flag however the coroutine ends, by return or by exception. If the
        // page has moved to another draft, the flag belongs to that draft's load and is left
        // alone.
        struct Finish {
            QPointer<PreMeetingPage> page;
            QString id;
            ~Finish()
            {
                if (PreMeetingFlows::current(page, id)) {
                    page->m_loadingDraft = false;
                }
            }
        } finish{page, id};

        QCoro::Task<void> listing = platform::providers().notifier(shared::meetingsListProvider).load();
        co_await std::move(listing);
        if (!current(page, id)) {
            co_return;
        }
        const shared::MeetingsListState& list = platform::providers().read(shared::meetingsListProvider);
        // The form and the draft id stay as they were: a failed list says nothing about whether
        // the draft exists.
        if (list.hasError()) {
            core::logWarn(kTag, QStringLiteral("会议列表加载失败（草稿回显中止）: ") + list.error->toText());
            kit::showAppError(page, QStringLiteral("会议列表加载失败，请重试"));
            co_return;
        }
        // Copied out of the list because reading the materials waits again, and the list's state
        // may be replaced meanwhile.
        std::optional<core::MeetingSummary> meeting;
        for (const core::MeetingSummary& summary : list.meetings) {
            if (summary.id == id) {
                meeting = summary;
                break;
            }
        }
        // Only a planned meeting is a draft: loading any other would let a start or a save replace
        // the materials of a meeting that already ran.
        if (!meeting || meeting->status != core::MeetingStatus::planned) {
            core::logWarn(kTag, QStringLiteral("草稿不存在或已失效: ") + id);
            kit::showAppSnackBar(page, QStringLiteral("草稿不存在或已失效"));
            forgetDraft(page, id);
            co_return;
        }
        QList<core::Participant> participants;
        if (meeting->participants) {
            participants =
                QList<core::Participant>(meeting->participants->begin(), meeting->participants->end());
        }
        QList<core::PreMeetingMaterialInput> materials;
        bool readFailed = false;
        const auto port = platform::providers().read(core::apiPortProvider);
        try {
            QCoro::Task<QList<core::MaterialRecord>> call = port->listMaterials(id);
            const QList<core::MaterialRecord> records = co_await std::move(call);
            for (const core::MaterialRecord& record : records) {
                materials.append({record.id, record.fileName, record.fileType, record.text});
            }
        } catch (const std::logic_error&) {
            // Thrown on for the same reason as in save: a programming fault is not treated as
            // unreadable materials.
            throw;
        } catch (const std::exception& error) {
            core::logWarn(kTag,
                          QStringLiteral("draft 材料读回失败（阻断覆盖操作待重试）: ") + describe(error));
            // The load carries on without materials, so the title, agenda and participants still
            // appear.
            materials.clear();
            readFailed = true;
        }
        if (!current(page, id)) {
            co_return;
        }
        // Set on success as well as failure, so a retry that works lifts the block. While it is
        // true, startMeeting and saveDraft refuse, because the empty list shown here would
        // overwrite the stored materials.
        page->m_materialsLoadFailed = readFailed;
        auto& draft = platform::providers().notifier(preMeetingDraftProvider);
        draft.setDraft(meeting->title, meeting->agenda, participants, materials);
        draft.setDraftMeetingId(id);
        // Comes after both writes to the shared form, since the fields are filled from there and
        // not from the values read above.
        page->fillFromDraft();
        page->refreshButtons();
        if (!readFailed) {
            kit::showAppSnackBar(page, QStringLiteral("已加载暂存的会前信息"));
        } else {
            // The action may be pressed long after this coroutine has ended, so it keeps its own
            // guarded pointer and a copy of the id.
            QPointer<PreMeetingPage> target = page;
            kit::SnackBarOptions options;
            options.type = kit::AppSnackBarType::error;
            options.snackAction = kit::SnackBarAction{QStringLiteral("重试"), [target, id] {
                                                          if (target) {
                                                              target->loadDraft(id);
                                                          }
                                                      }};
            kit::showAppSnackBar(page, QStringLiteral("草稿材料读取失败，已阻止保存以防覆盖"), options);
        }
    }
};

PreMeetingPage::PreMeetingPage(std::optional<QString> draftMeetingId, QWidget* parent)
    : QWidget(parent), m_draftMeetingId(std::move(draftMeetingId))
{
    setObjectName(QStringLiteral("page-pre-meeting"));
    // A route argument names a stored draft to read; without one the page shows the form in memory,
    // which keeps the draft it belongs to.
    const bool readStored = m_draftMeetingId.has_value();
    if (!readStored) {
        m_draftMeetingId = platform::providers().read(preMeetingDraftProvider).draftMeetingId;
    }
    m_navigate = [](const QString& location, platform::RouteExtra extra) {
        platform::providers().read(platform::routerProvider)->go(location, std::move(extra));
    };
    buildScreen();
    // Needs the widgets made by buildScreen. For a stored draft it shows the form in memory until
    // the load replaces it.
    fillFromDraft();
    // Only the materials are followed. The text fields are themselves the source of the typed
    // text, and participant rows are refilled by the hooks that add or remove them.
    m_draftWatch = platform::providers().watch(preMeetingDraftProvider, [this](const PreMeetingDraft& draft) {
        if (m_materialCard) {
            m_materialCard->setMaterials(draft.materials);
        }
    });
    if (readStored) {
        const QString id = *m_draftMeetingId;
        // Put off to the event loop so that construction finishes first. The id is compared again
        // because setDraftMeetingId may have changed it by then, and the timer dies with the page.
        QTimer::singleShot(0, this, [this, id] {
            if (m_draftMeetingId == id) {
                loadDraft(id);
            }
        });
    }
}

PreMeetingPage::~PreMeetingPage() = default;

void PreMeetingPage::navigate(const QString& location, platform::RouteExtra extra)
{
    if (m_navigate) {
        m_navigate(location, std::move(extra));
    }
}

void PreMeetingPage::buildScreen()
{
    // Applied before anything else because the theme and colours below are read from this widget.
    kit::applyAppTheme(this, kit::appThemeOf(parentWidget()));
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_paste = new shared::PasteShortcut(
        [this] {
            // The shortcut is built before the material card, so the card is looked up when the
            // key is pressed.
            if (m_materialCard) {
                m_materialCard->pasteScreenshot(false);
            }
        },
        this);
    outer->addWidget(m_paste);
    auto* page = new QWidget(m_paste);
    m_paste->setChild(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar.
    auto* topBar = new QWidget(page);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(12, 8, 12, 8);
    QToolButton* back = barButton(kit::AppIcon::chevronLeft, QStringLiteral("返回"),
                                  QStringLiteral("pre-meeting-back"), topBar);
    // Leaves without storing or asking: the typed form stays in memory and is shown again on
    // return.
    connect(back, &QToolButton::clicked, this, [this] { navigate(shell::locations::meetings); });
    top->addWidget(back);
    QLabel* title = kit::createPlainLabel(QStringLiteral("会前准备"), theme.font(17, QFont::DemiBold),
                                          colors.primaryText, topBar);
    top->addWidget(title, 1);
    QToolButton* help = barButton(kit::AppIcon::help, QStringLiteral("会前准备用途"),
                                  QStringLiteral("pre-meeting-help"), topBar);
    connect(help, &QToolButton::clicked, this, [this] { showHelp(); });
    top->addWidget(help);
    column->addWidget(topBar);

    // The scrolling form.
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("pre-meeting-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::applySlimScrollBar(scroll);
    // Made without a parent: centred moves it into its row, and the scroll area takes ownership of
    // that row.
    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(24, 8, 24, 24);
    formColumn->setSpacing(16);

    QLabel* intro = kit::createPlainLabel(
        QStringLiteral("可补充会前信息，填写后相关术语和人名转写更准确，纪要更贴合会议"), theme.font(13),
        colors.secondaryText, form);
    intro->setWordWrap(true);
    formColumn->addWidget(intro);

    auto* info = new shared::FormSectionCard(QStringLiteral("会议信息"), colors.border, form);
    m_title = new QLineEdit(info);
    m_title->setObjectName(QStringLiteral("pre-meeting-title"));
    platform::markStartFocus(m_title);
    auto* titleLimit = new kit::CodePointLimitFormatter(kTitleLimit, m_title);
    titleLimit->attach(m_title);
    info->body()->addWidget(
        new kit::DecoratedField(m_title,
                                kit::formFieldDecoration(info, QStringLiteral("留空将在会议结束后由 AI 生成"),
                                                         QStringLiteral("会议标题")),
                                info));
    // Also fires when fillFromDraft sets the text, which just writes the same title back to the
    // shared form.
    connect(m_title, &QLineEdit::textChanged, this, [](const QString& text) {
        platform::providers().notifier(preMeetingDraftProvider).setTitle(text);
    });
    m_agenda = new QPlainTextEdit(info);
    kit::applySlimScrollBar(m_agenda);
    m_agenda->setObjectName(QStringLiteral("pre-meeting-agenda"));
    m_agenda->setTabChangesFocus(true);
    // Its lines wrap at its width: a line is never wider than the editor.
    m_agenda->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* agendaLimit = new kit::CodePointLimitFormatter(kAgendaLimit, m_agenda);
    agendaLimit->attach(m_agenda);
    // The page opens in the title: a screenshot pasted there (nothing to type) is added all the
    // same. After the limits, so the image is seen before they take the paste.
    m_paste->pasteImagesFrom({m_title, m_agenda});
    info->body()->addWidget(new kit::DecoratedField(
        m_agenda,
        kit::formFieldDecoration(info, QStringLiteral("粘贴议程或要点，帮助 AI 理解会议背景"),
                                 QStringLiteral("会议议程")),
        info));
    connect(m_agenda, &QPlainTextEdit::textChanged, this, [this] {
        fitAgendaHeight(m_agenda);
        platform::providers().notifier(preMeetingDraftProvider).setAgenda(m_agenda->toPlainText());
    });
    // A new width wraps the lines anew.
    connect(m_agenda->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            m_agenda, [agenda = m_agenda] { fitAgendaHeight(agenda); });
    fitAgendaHeight(m_agenda);
    // The first fit ran before the editor had its final width. This one runs once the event loop
    // has had its turn, when wrapped lines can be counted properly.
    QTimer::singleShot(0, m_agenda, [agenda = m_agenda] { fitAgendaHeight(agenda); });
    formColumn->addWidget(info);

    // The card does not decide what the list holds: its hooks change the shared form, and the
    // watch set up in the constructor hands the new list back to the card.
    m_materialCard = new shared::MaterialCard(
        QStringLiteral("pre-meeting-material"),
        shared::MaterialCardHooks{
            .onAdded =
                [](const core::PreMeetingMaterialInput& material) {
                    platform::providers().notifier(preMeetingDraftProvider).addMaterial(material);
                },
            .onRemoved =
                [](int index) {
                    platform::providers().notifier(preMeetingDraftProvider).removeMaterial(index);
                },
            .onCompleted = [this](int, int) { reportMaterialCount(); },
            .onConvertingChanged =
                [this](bool converting) {
                    // Both buttons are off while a file is being converted, or a start or save
                    // could leave before that material is in the form.
                    m_materialsConverting = converting;
                    refreshButtons();
                },
        },
        true, form);
    formColumn->addWidget(m_materialCard);

    // A row's index is its index in the shared form's participant list. Adding and removing refill
    // the rows to keep the two aligned, while typing a name or role only writes the text through.
    m_participants = new shared::ParticipantsEditor(
        QStringLiteral("pre-meeting-participant"),
        shared::ParticipantsEditorHooks{
            .onAdd =
                [this] {
                    platform::providers().notifier(preMeetingDraftProvider).addParticipant();
                    fillParticipants();
                },
            .onRemove =
                [this](int index) {
                    platform::providers().notifier(preMeetingDraftProvider).removeParticipant(index);
                    fillParticipants();
                },
            .onNameChanged =
                [](int index, const QString& text) {
                    platform::providers().notifier(preMeetingDraftProvider).setParticipantName(index, text);
                },
            .onRoleChanged =
                [](int index, const QString& text) {
                    // An empty role is stored as none; fillParticipants turns it back into an
                    // empty field.
                    platform::providers()
                        .notifier(preMeetingDraftProvider)
                        .setParticipantRole(index,
                                            text.isEmpty() ? std::nullopt : std::optional<QString>(text));
                },
        },
        form);
    formColumn->addWidget(m_participants);
    formColumn->addStretch(1);
    scroll->setWidget(centred(form, nullptr));
    column->addWidget(scroll, 1);

    // Bottom bar.
    auto* bottom = new QWidget;
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(24, 12, 24, 16);
    buttons->setSpacing(12);
    m_save = kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("暂存"), bottom);
    m_save->setObjectName(QStringLiteral("pre-meeting-save-draft"));
    m_save->setIcon(kit::appIcon(kit::AppIcon::save, theme.scheme.primary, 18));
    m_start = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("开始会议"), bottom);
    m_start->setObjectName(QStringLiteral("pre-meeting-start-btn"));
    m_start->setIcon(kit::appIcon(kit::AppIcon::play, theme.scheme.onPrimary, 18));
    // The widths split one to two. At the full 800, less side margins of 48 and a gap of 12, save
    // gets about 247 and start about 493.
    buttons->addWidget(m_save, 1);
    buttons->addWidget(m_start, 2);
    connect(m_save, &QPushButton::clicked, this, [this] { saveDraft(); });
    connect(m_start, &QPushButton::clicked, this, [this] { startMeeting(); });
    column->addWidget(centred(bottom, page));
}

// The button and the overlay's own dismiss request both end in dismiss, so there is one way to
// close the dialog.
void PreMeetingPage::showHelp()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const QString& paragraph :
         {QStringLiteral("① 提升语音识别准确性：热词与参会人名提前录入，ASR 命中率更高、错字更少。"),
          QStringLiteral("② 沉淀知识库供跨会议检索：材料切片入库建立向量索引，会后可跨会议 RAG 问答。"),
          QStringLiteral("③ 生成更精准纪要：议程与材料作为大模型背景上下文，纪要更贴合会议主题。")}) {
        column->addWidget(kit::createDialogText(paragraph, this));
    }
    auto* card = new kit::DialogCard(QStringLiteral("会前准备用途"), body);
    card->setObjectName(QStringLiteral("pre-meeting-help-dialog"));
    QPushButton* ok = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("知道了"), card);
    ok->setObjectName(QStringLiteral("pre-meeting-help-ok"));
    card->addButton(ok);
    auto* overlay = new kit::ModalOverlay(this, card);
    connect(ok, &QPushButton::clicked, overlay, &kit::ModalOverlay::dismiss);
    connect(overlay, &kit::ModalOverlay::dismissRequested, overlay, &kit::ModalOverlay::dismiss);
    overlay->open();
}

// Depends only on the conversion. A running save does not grey the buttons; startMeeting and
// saveDraft ignore the click by testing m_busy.
void PreMeetingPage::refreshButtons()
{
    m_save->setEnabled(!m_materialsConverting);
    m_start->setEnabled(!m_materialsConverting);
}

void PreMeetingPage::fillParticipants()
{
    QList<QPair<QString, QString>> rows;
    for (const core::Participant& participant :
         platform::providers().read(preMeetingDraftProvider).participants) {
        rows.append({participant.name, participant.role.value_or(QString())});
    }
    m_participants->setRows(rows);
}

void PreMeetingPage::fillFromDraft()
{
    // A copy, because setting the fields below fires textChanged, which publishes new drafts while
    // this one is still being read.
    const PreMeetingDraft draft = platform::providers().read(preMeetingDraftProvider);
    // Unchanged text is not set again: setText would move the cursor to the end, and setPlainText
    // would also drop the agenda's undo history.
    if (m_title->text() != draft.title) {
        m_title->setText(draft.title);
    }
    if (m_agenda->toPlainText() != draft.agenda) {
        m_agenda->setPlainText(draft.agenda);
    }
    fillParticipants();
    m_materialCard->setMaterials(draft.materials);
}

// The shared form is emptied first, as the fields are then filled from it.
void PreMeetingPage::clearForm()
{
    platform::providers().notifier(preMeetingDraftProvider).clear();
    fillFromDraft();
}

// Moves an open page to another draft, or to an empty form when there is no id. The same id again
// does nothing, so typed text is not overwritten by a reload.
void PreMeetingPage::setDraftMeetingId(std::optional<QString> draftMeetingId)
{
    if (draftMeetingId == m_draftMeetingId) {
        return;
    }
    m_draftMeetingId = draftMeetingId;
    m_reportedFields.clear();
    m_materialsLoadFailed = false;
    if (!draftMeetingId) {
        // Checks the id once more when it runs: if another draft was set in the meantime, clearing
        // would wipe that draft's form.
        QTimer::singleShot(0, this, [this] {
            if (!m_draftMeetingId) {
                clearForm();
            }
        });
        return;
    }
    // A load of the previous draft may still be running, and its flag would make loadDraft return
    // at once. That older load finds the id changed and drops its result.
    m_loadingDraft = false;
    const QString id = *draftMeetingId;
    QTimer::singleShot(0, this, [this, id] {
        if (m_draftMeetingId == id) {
            loadDraft(id);
        }
    });
}

// Reads every field back into the shared form and returns a copy for the flows. The title is
// trimmed in the shared form too, so "  Sync " becomes "Sync", while participants are normalized
// only in the copy and the rows on screen keep matching the form.
shell::PreMeetingSnapshot PreMeetingPage::buildSnapshot()
{
    auto& draft = platform::providers().notifier(preMeetingDraftProvider);
    draft.setTitle(m_title->text().trimmed());
    draft.setAgenda(m_agenda->toPlainText());
    for (int i = 0; i < m_participants->rowCount(); ++i) {
        draft.setParticipantName(i, m_participants->nameField(i)->text());
        const QString role = m_participants->roleField(i)->text();
        draft.setParticipantRole(i, role.isEmpty() ? std::nullopt : std::optional<QString>(role));
    }
    // Taken after the last setter, since each of them publishes a new draft.
    const PreMeetingDraft& now = draft.state();
    return {now.title, now.agenda, shared::normalizeParticipants(now.participants), now.materials,
            m_draftMeetingId};
}

// Reports a field once until m_reportedFields is cleared by a start, a save or a change of draft.
// Expects the form from buildSnapshot, whose title is already trimmed and participants normalized.
void PreMeetingPage::reportFilledFields(const shell::PreMeetingSnapshot& form)
{
    if (!form.title.isEmpty() && !m_reportedFields.contains(QStringLiteral("title"))) {
        m_reportedFields.insert(QStringLiteral("title"));
        fieldFilled(QStringLiteral("title"));
    }
    // An agenda of blanks alone is not reported, yet the depth counts untrimmed text: three
    // letters followed by 50 spaces are 53 characters and give 50_200.
    if (!form.agenda.trimmed().isEmpty() && !m_reportedFields.contains(QStringLiteral("agenda"))) {
        m_reportedFields.insert(QStringLiteral("agenda"));
        fieldFilled(QStringLiteral("agenda"));
        core::trackEventProps(QStringLiteral("premeeting_agenda_depth"),
                              {{QStringLiteral("len"), agendaDepth(form.agenda)}});
    }
    if (!form.participants.isEmpty() && !m_reportedFields.contains(QStringLiteral("participants"))) {
        m_reportedFields.insert(QStringLiteral("participants"));
        fieldFilled(QStringLiteral("participants"));
        core::trackEventProps(QStringLiteral("premeeting_participant_count"),
                              {{QStringLiteral("cnt"), participantBucket(form.participants.size())}});
    }
    reportMaterialCount();
}

// Reads the shared form because the material card also calls this when an addition completes, with
// no snapshot at hand. The first count is the one reported: one material now and three more later
// gives "1", not "gt_3".
void PreMeetingPage::reportMaterialCount()
{
    const qsizetype count = platform::providers().read(preMeetingDraftProvider).materials.size();
    if (count > 0 && !m_reportedFields.contains(QStringLiteral("materials"))) {
        m_reportedFields.insert(QStringLiteral("materials"));
        fieldFilled(QStringLiteral("materials"));
        core::trackEventProps(QStringLiteral("premeeting_material_count"),
                              {{QStringLiteral("cnt"), materialBucket(count)}});
    }
}

void PreMeetingPage::startMeeting()
{
    if (m_busy) {
        return;
    }
    // Refused before buildSnapshot, so a blocked start changes nothing in the shared form.
    if (m_materialsLoadFailed) {
        kit::showAppError(this, QStringLiteral("材料读取失败，请重试加载成功后再开始会议（防覆盖已有材料）"));
        return;
    }
    shell::PreMeetingSnapshot form = buildSnapshot();
    reportFilledFields(form);
    QCoro::Task<void> flow = PreMeetingFlows::start(QPointer<PreMeetingPage>(this), std::move(form));
    platform::detach(QStringLiteral("pre_meeting.start"), std::move(flow));
}

void PreMeetingPage::saveDraft()
{
    if (m_busy) {
        return;
    }
    // Must stay above the line that sets m_busy: returning after it would leave the page locked,
    // as no flow would run to clear it.
    if (m_materialsLoadFailed) {
        kit::showAppError(this, QStringLiteral("材料读取失败，请重试加载成功后再保存（防覆盖已有材料）"));
        return;
    }
    // Set before the flow begins, so a second click cannot send the form twice and create two
    // drafts.
    m_busy = true;
    shell::PreMeetingSnapshot form = buildSnapshot();
    reportFilledFields(form);
    QCoro::Task<void> flow = PreMeetingFlows::save(QPointer<PreMeetingPage>(this), std::move(form));
    platform::detach(QStringLiteral("pre_meeting.save"), std::move(flow));
}

void PreMeetingPage::loadDraft(const QString& id)
{
    // A second request during a load is dropped, not queued. The flag is cleared when the load
    // ends, when the draft is forgotten or when the page moves to another draft.
    if (m_loadingDraft) {
        return;
    }
    m_loadingDraft = true;
    QCoro::Task<void> flow = PreMeetingFlows::load(QPointer<PreMeetingPage>(this), id);
    platform::detach(QStringLiteral("pre_meeting.load"), std::move(flow));
}

} // namespace norvale::capture
