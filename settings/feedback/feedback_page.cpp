/*
 * Builds the feedback form and runs its asynchronous actions: pasting a screenshot, picking one
 * from disk and submitting. The page keeps the category, the screenshots, the diagnostics choice
 * and a submitting flag; handlers change these first, then refresh carries them to the widgets.
 * The actions are free coroutines holding a QPointer, since the page can be destroyed during a
 * wait, and they check it before touching the page again. Clipboard screenshots are temporary
 * files that the page deletes on removal, clearing or destruction, while picked files stay the
 * user's.
 */
#include "settings/feedback/feedback_page.h"

#include "core/log/logger.h"
#include "core/utils/code_points.h"
#include "core/utils/format.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/confirm_dialog.h"
#include "kit/keyboard_focus.h"
#include "kit/widgets/clear_layout.h"
#include "kit/widgets/code_point_limit_formatter.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "platform/router/start_focus.h"
#include "settings/account/section_pieces.h"
#include "settings/backup/backup_service.h"
#include "settings/diagnostics/diagnostics_service.h"
#include "settings/feedback/feedback_rules.h"
#include "settings/feedback/feedback_submit_view.h"
#include "shared/materials/clipboard_image.h"
#include "shared/materials/material_providers.h"
#include "shared/materials/paste_shortcut.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("feedback");

// The label is shown on the chip; the value is what m_category holds and what is submitted.
struct Category {
    QString label;
    QString value;
};
// The order matters: chips are created in this order, and refresh pairs chip i with entry i.
const Category kCategories[] = {{QStringLiteral("功能异常"), QStringLiteral("bug")},
                                {QStringLiteral("体验问题"), QStringLiteral("ux")},
                                {QStringLiteral("功能建议"), QStringLiteral("feature")},
                                {QStringLiteral("其他"), QStringLiteral("other")}};

// An empty string counts as absent, so an empty error code or meeting id does not bring up the
// context card.
bool present(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

// The default picker, used when screenshotPickerProvider holds no function. None means the user
// chose nothing.
QCoro::Task<std::optional<QString>> openScreenshotDialog()
{
    auto dialog =
        openSingleFileDialog(QStringLiteral("选择截图"), {QStringLiteral("png"), QStringLiteral("jpg"),
                                                          QStringLiteral("jpeg"), QStringLiteral("webp")});
    std::optional<QString> path = co_await dialog;
    co_return path;
}

// The size of a regular file (a link is not followed), or none.
std::optional<qint64> measure(const QString& path)
{
    const QFileInfo info(path);
    // isFile alone would accept a link to a file, because it looks at the target, so links are
    // ruled out separately.
    if (info.isSymLink() || !info.isFile()) {
        return std::nullopt;
    }
    return info.size();
}

} // namespace

FeedbackPage::FeedbackPage(std::optional<QString> errorCode, std::optional<QString> meetingId,
                           QWidget* parent)
    : QWidget(parent), m_errorCode(std::move(errorCode)), m_meetingId(std::move(meetingId))
{
    setObjectName(QStringLiteral("settings-feedback-body"));
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    // The limit depends on the same error code, meeting id and system text that feedbackContent
    // later joins with the description.
    m_limit = feedbackDescriptionLimit(m_errorCode, m_meetingId, operatingSystemVersionText());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The shortcut passes false for the hint, so pressing it without an image on the clipboard
    // stays silent. The paste button passes true, because there the user asked for an image.
    auto* paste = new shared::PasteShortcut(
        [this] { platform::detach(kTag, pasteFeedbackScreenshot(QPointer<FeedbackPage>(this), false)); },
        this);
    outer->addWidget(paste);
    auto* content = new QWidget(paste);
    paste->setChild(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Shown if at least one of the two is present. An error code E1 and a meeting m1 read "错误码 E1
    // · 会议 m1"; with one of them there is no separator.
    if (present(m_errorCode) || present(m_meetingId)) {
        QStringList parts;
        if (present(m_errorCode)) {
            parts << QStringLiteral("错误码 ") + *m_errorCode;
        }
        if (present(m_meetingId)) {
            parts << QStringLiteral("会议 ") + *m_meetingId;
        }
        auto* row = new QWidget(content);
        auto* line = new QHBoxLayout(row);
        line->addWidget(
            createGlyphBadge(kit::AppIcon::link, colors.infoText, colors.infoBackground, 24, row));
        QLabel* context =
            kit::createPlainLabel(parts.join(QStringLiteral(" · ")), theme.font(13), colors.text, row);
        context->setObjectName(QStringLiteral("feedback-context"));
        context->setWordWrap(true);
        line->addWidget(context, 1);
        column->addWidget(createSectionCard(std::nullopt, std::nullopt, {row}, content));
    }

    auto* chips = new QWidget(content);
    auto* chipRow = new QHBoxLayout(chips);
    for (const Category& category : kCategories) {
        auto* chip = kit::createAppButton(kit::AppButtonStyle::outlined, category.label, chips);
        chip->setObjectName(QStringLiteral("feedback-category-") + category.value);
        // A checkable button toggles itself on a click. The refresh in the handler then sets the
        // checked state of all chips from m_category, which keeps the choice to one at most.
        chip->setCheckable(true);
        const QString value = category.value;
        connect(chip, &QPushButton::clicked, this, [this, value] {
            // Clicking the selected chip again clears the choice: "bug" followed by "bug" leaves
            // none, and submitting then asks for a category.
            m_category = m_category == value ? std::nullopt : std::optional<QString>(value);
            refresh();
        });
        chipRow->addWidget(chip);
        m_chips << chip;
    }
    chipRow->addStretch(1);
    column->addWidget(
        createSectionCard(QStringLiteral("问题类型"), QStringLiteral("必选"), {chips}, content));

    auto* describe = new QWidget(content);
    auto* describeColumn = new QVBoxLayout(describe);
    m_description = new QPlainTextEdit(describe);
    kit::applySlimScrollBar(m_description);
    m_description->setObjectName(QStringLiteral("feedback-description"));
    platform::markStartFocus(m_description);
    m_description->setAccessibleName(QStringLiteral("问题描述"));
    // Tab moves on to the next field instead of inserting a tab character, so the keyboard can
    // leave the editor.
    m_description->setTabChangesFocus(true);
    const int line = m_description->fontMetrics().lineSpacing();
    // Room for four to eight lines plus 16 pixels. A line spacing of 20 gives a height between 96
    // and 176; longer text scrolls.
    m_description->setMinimumHeight(line * 4 + 16);
    m_description->setMaximumHeight(line * 8 + 16);
    // The formatter and the counter in refresh both use m_limit and count code points, so what is
    // shown matches what is enforced.
    m_formatter = new kit::CodePointLimitFormatter(m_limit, m_description);
    m_formatter->attach(m_description);
    m_counter = kit::createPlainLabel(QString(), theme.font(12), colors.secondaryText, describe);
    m_counter->setObjectName(QStringLiteral("feedback-description-counter"));
    m_counter->setAlignment(Qt::AlignRight);
    describeColumn->addWidget(new kit::DecoratedField(
        m_description,
        kit::formFieldDecoration(describe, QStringLiteral("请描述遇到的问题或建议（必填）"), QString()),
        describe));
    describeColumn->addWidget(m_counter);
    column->addWidget(createSectionCard(QStringLiteral("问题描述"), std::nullopt, {describe}, content));

    auto* shots = new QWidget(content);
    auto* shotsColumn = new QVBoxLayout(shots);
    auto* shotButtons = new QHBoxLayout();
    m_paste = kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("粘贴截图"), shots);
    m_paste->setObjectName(QStringLiteral("feedback-shot-paste"));
    m_pick = kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("选择文件"), shots);
    m_pick->setObjectName(QStringLiteral("feedback-shot-pick"));
    shotButtons->addWidget(m_paste);
    shotButtons->addWidget(m_pick);
    shotButtons->addStretch(1);
    shotsColumn->addLayout(shotButtons);
    // The tiles have a container of their own, so rebuildShots can empty its layout without
    // touching the buttons above, and refresh can find the remove buttons by searching in it.
    m_shotList = new QWidget(shots);
    m_shotColumn = new QVBoxLayout(m_shotList);
    m_shotColumn->setContentsMargins(0, 0, 0, 0);
    shotsColumn->addWidget(m_shotList);
    shotsColumn->addWidget(
        kit::createPlainLabel(QStringLiteral("截图若包含会议转写内容，请注意其中可能涉及他人信息"),
                              theme.font(12), colors.secondaryText, shots));
    column->addWidget(createSectionCard(
        QStringLiteral("截图"), QStringLiteral("选填，最多 4 张，单张不超过 5MB（png/jpg/jpeg/webp）"),
        {shots}, content));

    auto* diagnostics = new QWidget(content);
    auto* diagnosticsColumn = new QVBoxLayout(diagnostics);
    m_diagnostics = new QCheckBox(QStringLiteral("上传诊断包"), diagnostics);
    m_diagnostics->setObjectName(QStringLiteral("feedback-diagnostic"));
    diagnosticsColumn->addWidget(m_diagnostics);
    QLabel* diagnosticsNote = kit::createPlainLabel(
        QStringLiteral(
            "仅含白名单运行日志与版本/系统信息，不含音频、转写、会议数据库与账号信息，不含崩溃转储"),
        theme.font(12), colors.secondaryText, diagnostics);
    diagnosticsNote->setWordWrap(true);
    diagnosticsColumn->addWidget(diagnosticsNote);
    column->addWidget(createSectionCard(QStringLiteral("诊断包"),
                                        QStringLiteral("选填，上传运行日志与系统信息用于排查"), {diagnostics},
                                        content));

    auto* contact = new QWidget(content);
    auto* contactColumn = new QVBoxLayout(contact);
    m_contact = new QLineEdit(contact);
    m_contact->setObjectName(QStringLiteral("feedback-contact"));
    m_contact->setAccessibleName(QStringLiteral("邮箱或手机号（选填）"));
    auto* contactFormatter = new kit::CodePointLimitFormatter(kFeedbackContactMaxCodePoints, m_contact);
    contactFormatter->attach(m_contact);
    m_contactCounter = kit::createPlainLabel(QString(), theme.font(12), colors.secondaryText, contact);
    m_contactCounter->setAlignment(Qt::AlignRight);
    contactColumn->addWidget(new kit::DecoratedField(
        m_contact,
        kit::formFieldDecoration(
            contact, QStringLiteral("邮箱或手机号（选填），如 name@example.com 或 13800138000"), QString()),
        contact));
    contactColumn->addWidget(m_contactCounter);
    column->addWidget(createSectionCard(QStringLiteral("联系方式"),
                                        QStringLiteral("选填。留邮箱或手机号，我们会通过它回复你"), {contact},
                                        content));

    m_submit = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("提交反馈"), content);
    m_submit->setObjectName(QStringLiteral("feedback-submit"));
    column->addWidget(m_submit, 0, Qt::AlignLeft);
    column->addStretch(1);
    kit::pressOnCtrlEnter(m_submit, {m_description, m_contact});

    // Connected once all the fields exist, because refresh touches every one of them.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    connect(m_contact, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Stores the value without a refresh. When refresh itself calls setChecked, this handler at
    // most writes back the value it came from, so there is no loop.
    connect(m_diagnostics, &QCheckBox::toggled, this, [this](bool on) { m_includeDiagnostics = on; });
    connect(m_paste, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, pasteFeedbackScreenshot(QPointer<FeedbackPage>(this), true)); });
    connect(m_pick, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, pickFeedbackScreenshot(QPointer<FeedbackPage>(this))); });
    connect(m_submit, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, submitFeedback(QPointer<FeedbackPage>(this))); });
    // Fills in the counters, which were created with empty text.
    refresh();
}

// Screenshots still in the list were neither removed nor cleared after sending. The temporary ones
// have no other owner, so they are deleted here; picked files are skipped.
FeedbackPage::~FeedbackPage()
{
    for (const FeedbackScreenshot& shot : m_screenshots) {
        if (shot.temporary) {
            shared::deleteTempFileQuietly(shot.path);
        }
    }
}

// Carries the page's state to the widgets and can be called at any time after construction. It
// does not change the text of the two fields, so their textChanged handlers can call it without
// recursion.
void FeedbackPage::refresh()
{
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        // With no category the empty optional equals no value, so every chip is unchecked.
        m_chips[i]->setChecked(m_category == kCategories[i].value);
        m_chips[i]->setEnabled(!m_submitting);
    }
    m_description->setReadOnly(m_submitting);
    m_description->setEnabled(!m_submitting);
    // Counts code points, not QString units: "a" and one emoji outside the basic plane count as 2,
    // although the string holds 3 units.
    m_counter->setText(
        QStringLiteral("%1/%2").arg(core::codePointCount(m_description->toPlainText())).arg(m_limit));
    m_paste->setEnabled(!m_submitting);
    m_pick->setEnabled(!m_submitting);
    m_diagnostics->setEnabled(!m_submitting);
    m_diagnostics->setChecked(m_includeDiagnostics);
    m_contact->setEnabled(!m_submitting);
    m_contactCounter->setText(QStringLiteral("%1/%2")
                                  .arg(core::codePointCount(m_contact->text()))
                                  .arg(kFeedbackContactMaxCodePoints));
    m_submit->setEnabled(!m_submitting);
    m_submit->setText(m_submitting ? QStringLiteral("提交中…") : QStringLiteral("提交反馈"));
    // The remove buttons come and go with the tiles and are not kept in a member, so they are
    // looked up each time.
    for (QPushButton* remove : m_shotList->findChildren<QPushButton*>()) {
        remove->setEnabled(!m_submitting);
    }
}

// Recreates all tiles instead of patching the list, because each tile carries its index in its
// name and its click handler. It must run after every change to m_screenshots; otherwise those
// indexes point at the wrong entries.
void FeedbackPage::rebuildShots()
{
    kit::clearLayout(m_shotColumn);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    for (qsizetype i = 0; i < m_screenshots.size(); ++i) {
        const FeedbackScreenshot& shot = m_screenshots[i];
        auto* tile = new QWidget(m_shotList);
        tile->setObjectName(QStringLiteral("feedback-shot-%1").arg(i));
        tile->setMinimumHeight(36);
        auto* line = new QHBoxLayout(tile);
        line->setContentsMargins(0, 2, 0, 2);
        line->addWidget(
            createGlyphBadge(kit::AppIcon::image, colors.settingsIcon, colors.subtleSurface, 24, tile));
        line->addWidget(kit::createPlainLabel(shot.displayName, theme.font(13), colors.text, tile), 1);
        line->addWidget(kit::createPlainLabel(core::formatByteSize(shot.sizeBytes), theme.font(12),
                                              colors.secondaryText, tile));
        kit::AppButtonLook compact;
        compact.minHeight = 28;
        compact.horizontalPadding = 8;
        auto* remove = kit::createAppButton(kit::AppButtonStyle::text, QString(), tile, compact);
        remove->setIcon(kit::appIcon(kit::AppIcon::close, colors.secondaryText, 16));
        remove->setObjectName(QStringLiteral("feedback-shot-remove-%1").arg(i));
        remove->setToolTip(QStringLiteral("删除截图"));
        // Spoken numbers start at 1 while object names start at 0, so tile 0 is announced as "删除截图
        // 1".
        remove->setAccessibleName(QStringLiteral("删除截图 %1").arg(i + 1));
        // The index is captured by value and holds for the list as it was when the tile was built.
        // Removing entry 1 of three leaves two entries, and the rebuild numbers them 0 and 1
        // again.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            // During a submission the list must stay as it is, since its paths have been handed
            // over and deleting a temporary file would take it away from the upload.
            if (m_submitting || i >= m_screenshots.size()) {
                return;
            }
            // Taken out by value, so the path is still at hand after the entry has left the list.
            const FeedbackScreenshot removed = m_screenshots.takeAt(i);
            if (removed.temporary) {
                shared::deleteTempFileQuietly(removed.path);
            }
            rebuildShots();
        });
        line->addWidget(remove);
        m_shotColumn->addWidget(tile);
    }
    // The new remove buttons start out enabled, so the submitting state has to be applied to them
    // too.
    refresh();
}

// Returns the form to its empty state after a successful submission. The error code and meeting id
// stay, as they describe how the page was opened and not what the user typed.
void FeedbackPage::clearForm()
{
    // Must come before the list is cleared, because the paths of the temporary files are kept
    // nowhere else on the page.
    for (const FeedbackScreenshot& shot : m_screenshots) {
        if (shot.temporary) {
            shared::deleteTempFileQuietly(shot.path);
        }
    }
    m_screenshots.clear();
    m_category.reset();
    m_description->clear();
    m_contact->clear();
    // The checkbox itself is unticked by the refresh at the end of rebuildShots.
    m_includeDiagnostics = false;
    rebuildShots();
}

// Adds the clipboard's image as a screenshot. The image is first saved to a temporary file; each
// check that rejects it afterwards deletes that file, and success hands it over to the page's
// list.
QCoro::Task<void> pasteFeedbackScreenshot(QPointer<FeedbackPage> page, bool showHint)
{
    if (!page || page->m_submitting) {
        co_return;
    }
    // Checked before the clipboard is read, so a full list costs neither a read nor a temporary
    // file.
    if (page->m_screenshots.size() >= kFeedbackMaxScreenshots) {
        kit::showAppSnackBar(page, QStringLiteral("最多添加 4 张截图"));
        co_return;
    }
    std::optional<QByteArray> image;
    try {
        const shared::ClipboardImageReader reader =
            platform::providers().read(shared::clipboardImageReaderProvider);
        auto reading = reader();
        image = co_await reading;
    } catch (...) {
        // With the page gone there is nobody to tell, so the failure is dropped.
        if (!page) {
            co_return;
        }
        core::logWarn(kTag, QStringLiteral("clipboard read failed"),
                      platform::describeException(std::current_exception()));
        kit::showAppError(page, QStringLiteral("读取剪贴板失败，请重试"));
        co_return;
    }
    // The page may have been closed during the read. There is no further wait below, so this check
    // covers the rest of the function.
    if (!page) {
        co_return;
    }
    if (!image || image->isEmpty()) {
        if (showHint) {
            kit::showAppSnackBar(page, QStringLiteral("剪贴板中没有图片"));
        }
        co_return;
    }
    shared::SavedPaste saved;
    try {
        saved = shared::saveClipboardImage(*image, platform::providers().read(shared::tempDirPathProvider));
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("clipboard temp write failed"),
                      platform::describeException(std::current_exception()));
        kit::showAppError(page, QStringLiteral("截图保存失败，请重试"));
        co_return;
    }
    // The saved file's extension is what counts here, as the clipboard image had no name of its
    // own to check earlier.
    if (!isAllowedScreenshotExtension(saved.path)) {
        shared::deleteTempFileQuietly(saved.path);
        kit::showAppError(page, QStringLiteral("该截图格式暂不支持，请换一张或用「选择文件」"));
        co_return;
    }
    const std::optional<qint64> size = measure(saved.path);
    if (!size) {
        shared::deleteTempFileQuietly(saved.path);
        core::logWarn(kTag, QStringLiteral("temp size probe failed"), saved.path);
        kit::showAppError(page, QStringLiteral("截图读取失败，请重试"));
        co_return;
    }
    // The bound is inclusive: a file of exactly kFeedbackScreenshotMaxBytes is accepted.
    if (*size > kFeedbackScreenshotMaxBytes) {
        shared::deleteTempFileQuietly(saved.path);
        kit::showAppError(page, QStringLiteral("截图超过 5MB，无法添加"));
        co_return;
    }
    // The last field marks the file as temporary, which makes the page responsible for deleting
    // it.
    page->m_screenshots << FeedbackScreenshot{saved.path, saved.displayName, *size, true};
    page->rebuildShots();
}

// Adds a file chosen by the user. The name is checked first, then whether the file can be read,
// then its leading bytes and its size. A rejected file is left untouched, since it belongs to the
// user.
QCoro::Task<void> pickFeedbackScreenshot(QPointer<FeedbackPage> page)
{
    if (!page || page->m_submitting) {
        co_return;
    }
    if (page->m_screenshots.size() >= kFeedbackMaxScreenshots) {
        kit::showAppSnackBar(page, QStringLiteral("最多添加 4 张截图"));
        co_return;
    }
    std::optional<QString> path;
    try {
        const auto held = platform::providers().read(screenshotPickerProvider);
        // A null pointer and an empty function both lead to the built-in dialog.
        const ScreenshotPickFunction pick =
            held && *held ? *held : ScreenshotPickFunction(&openScreenshotDialog);
        auto picking = pick();
        path = co_await picking;
    } catch (...) {
        if (!page) {
            co_return;
        }
        core::logWarn(kTag, QStringLiteral("screenshot picker failed"),
                      platform::describeException(std::current_exception()));
        kit::showAppError(page, QStringLiteral("选择文件失败，请重试"));
        co_return;
    }
    // No path means the user cancelled, which needs no message.
    if (!page || !path) {
        co_return;
    }
    if (!isAllowedScreenshotExtension(*path)) {
        kit::showAppError(page, QStringLiteral("仅支持 png/jpg/jpeg/webp 格式"));
        co_return;
    }
    const std::optional<qint64> size = measure(*path);
    QFile picked(*path);
    // Without a size the open is not attempted, so errorString would have nothing to say; the log
    // then gets a fixed text. This is also where links end up, because measure returns none for
    // them.
    if (!size || !picked.open(QIODevice::ReadOnly)) {
        core::logWarn(kTag, QStringLiteral("selected file read failed: ") + *path,
                      size ? picked.errorString() : QStringLiteral("not a readable file"));
        kit::showAppError(page, QStringLiteral("无法读取所选文件，请重试"));
        co_return;
    }
    // Reads just the leading bytes, so a large file is not loaded before its size is compared
    // below.
    if (!isAllowedScreenshotImage(picked.read(shared::kImageSniffBytes))) {
        // Named as an image but holding something else.
        kit::showAppError(page, QStringLiteral("仅支持 png/jpg/jpeg/webp 格式"));
        co_return;
    }
    if (*size > kFeedbackScreenshotMaxBytes) {
        kit::showAppError(page, QStringLiteral("截图超过 5MB，无法添加"));
        co_return;
    }
    // Marked as not temporary: the page keeps the path alone and does not delete the file on
    // removal, clearing or closing.
    page->m_screenshots << FeedbackScreenshot{*path, QFileInfo(*path).fileName(), *size, false};
    page->rebuildShots();
}

// Validates the form, locks it, optionally builds and confirms a diagnostics package, and hands
// everything to FeedbackSubmitView. From the lock on there is no early return: each outcome runs
// down to the end, where the zip is deleted and the form unlocked.
QCoro::Task<void> submitFeedback(QPointer<FeedbackPage> page)
{
    if (!page || page->m_submitting) {
        co_return;
    }
    // The checks come before m_submitting is set, so returning from them leaves the form usable.
    if (!page->m_category) {
        kit::showAppError(page, QStringLiteral("请选择问题分类"));
        co_return;
    }
    // Trimmed before the check, so a description of nothing but spaces or line breaks counts as
    // empty.
    const QString description = page->m_description->toPlainText().trimmed();
    if (description.isEmpty()) {
        kit::showAppError(page, QStringLiteral("请填写问题描述"));
        co_return;
    }
    const QString contact = page->m_contact->text().trimmed();
    // A returned text is the message to show; none means the contact can be used.
    if (const std::optional<QString> problem = validateContact(contact)) {
        kit::showAppError(page, *problem);
        co_return;
    }
    // Set before the first wait. From here a second submit, a paste or a pick returns at its own
    // first check.
    page->m_submitting = true;
    page->refresh();
    // Kept apart from the page, so that errors after a wait can be reported without going through
    // the page pointer.
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(page);
    // Declared outside the try, because the cleanup after the catch needs it.
    std::optional<QString> zipPath;
    try {
        // Turns false on a cancel, a closed page or a failed write. It skips the sending without
        // leaving the function, so the cleanup below still runs.
        bool go = true;
        if (page->m_includeDiagnostics) {
            const auto service = platform::providers().read(diagnosticsServiceProvider);
            auto building = service->buildDiagnosticsPackage();
            // Built before the question is asked, so that the confirmation can describe this very
            // package.
            const DiagnosticsPackage package = co_await building;
            go = static_cast<bool>(page);
            if (go) {
                kit::ConfirmDialogOptions options;
                options.cancelKey = QStringLiteral("feedback-diagnostic-cancel");
                options.confirmKey = QStringLiteral("feedback-diagnostic-confirm");
                auto asking = kit::showConfirmDialog(page, QStringLiteral("上传并提交"),
                                                     diagnosticsPreviewText(package),
                                                     QStringLiteral("上传诊断包确认"), options);
                const std::optional<bool> answer = co_await asking;
                // A dismissed dialog gives none, which is treated like a refusal. The page is
                // checked too, as it may have closed while the dialog was open.
                go = answer == true && page;
            }
            // The package stays in memory until the user agrees; the bytes written are those of
            // the package that was previewed.
            if (go) {
                const QString tempDir =
                    platform::providers().read(tempDirProvider).value_or(QDir::tempPath());
                // A try of its own gives a failed write a more precise message than the outer
                // catch, and keeps the feedback from going out without the package the user agreed
                // to.
                try {
                    zipPath = writeFeedbackPackage(tempDir, platform::appClock().now().toMSecsSinceEpoch(),
                                                   package.zipBytes);
                } catch (const std::exception& error) {
                    core::logWarn(kTag, QStringLiteral("diagnostic zip write failed"),
                                  QString::fromUtf8(error.what()));
                    kit::showAppErrorOn(messenger, QStringLiteral("诊断包写入失败，请重试"));
                    go = false;
                }
            }
        }
        // zipPath is still none here if diagnostics were not chosen, and the submission then goes
        // without a package.
        if (go && page) {
            FeedbackSubmission submission;
            submission.category = *page->m_category;
            submission.content = feedbackContent(description, page->m_errorCode, page->m_meetingId,
                                                 operatingSystemVersionText());
            // An empty contact is left unset instead of being sent as an empty string.
            if (!contact.isEmpty()) {
                submission.contact = contact;
            }
            submission.zipPath = zipPath;
            for (const FeedbackScreenshot& shot : page->m_screenshots) {
                submission.screenshotPaths << shot.path;
            }
            auto submitting = FeedbackSubmitView::show(page, submission);
            const bool sent = co_await submitting;
            // Cleared after a confirmed success and not earlier: clearing deletes the temporary
            // screenshots, and an unsent form must keep its content for another try.
            if (page && sent) {
                page->clearForm();
            }
        }
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("submit flow failed"),
                      platform::describeException(std::current_exception()));
        kit::showAppErrorOn(messenger, QStringLiteral("提交失败，请重试"));
    }
    // Reached after success, refusal and failure alike, and also when the page is gone, so the zip
    // does not outlive the attempt. It has to wait until the submission is over, since that is
    // given the path.
    if (zipPath) {
        shared::deleteTempFileQuietly(*zipPath);
    }
    // Unlocks the form on every outcome. After a success clearForm ran while the flag was still
    // set, so this refresh is what enables the fields again.
    if (page) {
        page->m_submitting = false;
        page->refresh();
    }
}

// The parent owns the returned page, as usual for Qt children; with a null parent the caller has
// to delete it.
QWidget* buildFeedbackSectionBody(const std::optional<QString>& errorCode,
                                  const std::optional<QString>& meetingId, QWidget* parent)
{
    return new FeedbackPage(errorCode, meetingId, parent);
}

} // namespace norvale::settings
