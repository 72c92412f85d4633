/*
 * Shows the meeting materials as a card: a drop zone while the list is empty, otherwise one row
 * per material with a remove button. Picking, pasting and dropping first ask takesFiles(), then
 * raise the converting flag and start a detached coroutine; the files of all three go through
 * convertAndAdd. The card does not edit its own list: results and removals go out through the
 * hooks, and the rows change when the owner calls setMaterials. The coroutines hold a guarded
 * pointer and check it after an await, because the card may be closed in the meantime.
 */
#include "shared/materials/material_card.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/tab_turn.h"
#include "kit/widgets/busy_indicator.h"
#include "kit/widgets/clear_layout.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/pressable.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "platform/desktop/clipboard_image_reader.h"
#include "shared/materials/clipboard_image.h"
#include "shared/materials/material_providers.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace norvale::shared {

namespace {

const QString kTag = QStringLiteral("material_card");

// The empty card's drop zone; a click picks files. Its highlight while files are dragged over the
// card eases in and out over 200 ms.
class DropZone : public kit::Pressable {
public:
    // The level starts at its final value, so a zone created while files are already over the card
    // is lit at once, without a fade.
    DropZone(bool highlighted, std::function<void()> onTap, QWidget* parent)
        : kit::Pressable(parent), m_highlighted(highlighted), m_level(highlighted ? 1.0 : 0.0)
    {
        setLabel(QStringLiteral("点击选择或拖拽文件到此处"));
        // Calling an empty std::function throws, so the click is connected only when there is
        // something to call.
        if (onTap) {
            QObject::connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
        }
        setProperty("highlightLevel", m_level);
        const kit::AppTheme& theme = kit::appThemeOf(parent);
        const kit::AppColors& colors = kit::appColorsOf(parent);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 20, 16, 20);
        column->setSpacing(6);
        column->addWidget(new kit::AppIconView(kit::AppIcon::uploadFile, 28, colors.secondaryText, this), 0,
                          Qt::AlignHCenter);
        QLabel* first = kit::createPlainLabel(QStringLiteral("点击选择或拖拽文件到此处"), theme.font(14),
                                              colors.primaryText, this);
        first->setAlignment(Qt::AlignHCenter);
        QLabel* second = kit::createPlainLabel(
            QStringLiteral("支持 Word / PDF / 图片等格式，可直接粘贴截图（Ctrl+V），AI 自动解析为会议背景"),
            theme.font(12), colors.secondaryText, this);
        second->setAlignment(Qt::AlignHCenter);
        second->setWordWrap(true);
        column->addWidget(first);
        column->addWidget(second);
        m_fade.setDuration(kHighlightMs);
        m_fade.setEasingCurve(QEasingCurve::InOutQuad);
        QObject::connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_level = value.toDouble();
            setProperty("highlightLevel", m_level); // read by tests
            update();
        });
    }

    void setHighlighted(bool highlighted)
    {
        // rebuild() calls this again for unrelated changes; returning here lets a running fade go
        // on instead of restarting it.
        if (highlighted == m_highlighted) {
            return;
        }
        m_highlighted = highlighted;
        m_fade.stop();
        // Starts from the level painted last, so a drag that leaves halfway, at 0.4 for example,
        // fades back from 0.4 without a jump.
        m_fade.setStartValue(m_level);
        m_fade.setEndValue(highlighted ? 1.0 : 0.0);
        m_fade.start();
    }
    // 0 without the highlight, 1 with it; in between while it changes.
    double highlightLevel() const { return m_level; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const kit::AppTheme& theme = kit::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The level drives width, colour and tint together: at 0.5 the dashes are 1.25 wide and
        // the fill has an opacity of 0.03.
        const qreal width = 1.0 + 0.5 * m_level;
        painter.setPen(QPen(kit::lerpColor(theme.scheme.outlineVariant, theme.scheme.primary, m_level), width,
                            Qt::DashLine));
        painter.setBrush(kit::withOpacity(theme.scheme.primary, 0.06 * m_level));
        // A pen is centred on its path, so the rectangle is moved inwards by the pen width to keep
        // the dashes from being cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width, width, -width, -width), 10, 10);
    }

private:
    static constexpr int kHighlightMs = 200;
    bool m_highlighted;
    double m_level;
    QVariantAnimation m_fade;
};

} // namespace

// The card's awaited flows: free coroutines over a guarded pointer, so a card closed meanwhile is
// never touched.
// The failed files of a batch for its summary: the first three names, then how many more.
static QString failedFilesText(const QStringList& names)
{
    constexpr int kNamed = 3;
    QString text = names.mid(0, kNamed).join(QStringLiteral("、"));
    if (names.size() > kNamed) {
        // The number is the whole count, not the remainder: five failed files show three names
        // followed by 5.
        text += QStringLiteral(" 等 %1 个").arg(names.size());
    }
    return text;
}

// The functions are static and take their arguments by value, because the coroutine frames outlive
// the calls that detach them. A member coroutine would instead keep a bare `this` across its
// awaits.
struct MaterialCardFlows {
    // Converts the files one after another. A failed file is reported and counted, and the loop
    // goes on with the next. The caller has already raised the converting flag; it is lowered
    // once, after the last file.
    static QCoro::Task<void> convertAndAdd(QPointer<MaterialCard> card, QList<PickedMaterialFile> files)
    {
        int added = 0;
        int failed = 0;
        QStringList failedNames;
        const auto port = platform::providers().read(core::apiPortProvider);
        for (const PickedMaterialFile& file : files) {
            try {
                QCoro::Task<core::MaterialInfo> call = port->materialInfo(file.path);
                const core::MaterialInfo info = co_await std::move(call);
                // The card can be destroyed while the call is awaited. The rest of the batch is
                // then dropped, since there is nobody left to receive the results.
                if (!card) {
                    co_return;
                }
                if (card->m_hooks.onAdded) {
                    card->m_hooks.onAdded({info.materialKey, file.name, info.fileType, info.text});
                }
                ++added;
            } catch (const core::ApiError& error) {
                if (!card) {
                    co_return;
                }
                kit::showAppError(card, file.name + QStringLiteral("：") +
                                            core::errorMessageFor(core::QsException::fromApiError(error)));
                ++failed;
                failedNames << file.name;
            } catch (const std::logic_error&) {
                // logic_error derives from std::exception, so without this clause the handler
                // below would report a programming error as a failed file.
                throw;
            } catch (const std::exception& error) {
                if (!card) {
                    co_return;
                }
                // The technical text goes to the log; the user sees a fixed message with the
                // file's name.
                core::logWarn(kTag, QStringLiteral("material convert unexpected"),
                              QString::fromUtf8(error.what()));
                kit::showAppError(card, file.name + QStringLiteral(": 材料转换失败"));
                ++failed;
                failedNames << file.name;
            }
        }
        if (!card) {
            co_return;
        }
        // Lowered before onCompleted runs, so the owner's handler already finds the card out of
        // its converting state.
        card->setConverting(false);
        // When no file succeeded there is no summary and no onCompleted call, which leaves the
        // last file's error message standing.
        if (added > 0) {
            if (card->m_hooks.onCompleted) {
                card->m_hooks.onCompleted(added, failed);
            }
            // The summary takes the place of the last error at once, so it names what failed.
            QString summary = QStringLiteral("已添加 %1 个材料").arg(added);
            if (failed > 0) {
                // Both values are passed to one arg() call as strings, so a file name containing
                // "%2" is not taken for a placeholder. With two files added and a.pdf failed, the
                // addition names 1 failure and a.pdf.
                summary += QStringLiteral("（%1 个失败：%2）")
                               .arg(QString::number(failed), failedFilesText(failedNames));
            }
            kit::SnackBarOptions options;
            options.type = failed > 0 ? kit::AppSnackBarType::info : kit::AppSnackBarType::success;
            kit::showAppSnackBar(card, summary, options);
        }
    }

    // Runs with the converting flag already up, so the card shows its busy state while the user is
    // still choosing. Each exit that still has a card lowers the flag, except a rethrown
    // logic_error.
    static QCoro::Task<void> pick(QPointer<MaterialCard> card)
    {
        // The local copy keeps the callable alive across the await: a coroutine started from a
        // lambda may still read the lambda's captures when it resumes.
        const MaterialFilePicker picker = platform::providers().read(materialFilePickerProvider);
        QStringList paths;
        try {
            QCoro::Task<QStringList> chosen = picker();
            paths = co_await std::move(chosen);
        } catch (const std::logic_error&) {
            throw;
        } catch (const std::exception& error) {
            if (card) {
                card->setConverting(false);
                core::logWarn(kTag, QStringLiteral("material picker failed"),
                              QString::fromUtf8(error.what()));
                kit::showAppError(card, QStringLiteral("材料选择失败，请重试"));
            }
            co_return;
        }
        if (!card) {
            co_return;
        }
        // An empty choice is not an error: the flag goes down and no message appears.
        if (paths.isEmpty()) {
            card->setConverting(false);
            co_return;
        }
        QList<PickedMaterialFile> files;
        for (const QString& path : paths) {
            files.append({path, pickedFileName(path)});
        }
        // The flag stays up through this hand-over; convertAndAdd lowers it.
        QCoro::Task<void> converting = convertAndAdd(card, files);
        co_await std::move(converting);
    }

    // Writes the clipboard image to a temporary file and converts it as a batch of one.
    // `showEmptyHint` decides whether a clipboard without an image is mentioned or passed over in
    // silence.
    static QCoro::Task<void> paste(QPointer<MaterialCard> card, bool showEmptyHint)
    {
        const ClipboardImageReader reader = platform::providers().read(clipboardImageReaderProvider);
        const QString tempDir = platform::providers().read(tempDirPathProvider);
        std::optional<QByteArray> bytes;
        try {
            QCoro::Task<std::optional<QByteArray>> read = reader();
            bytes = co_await std::move(read);
        } catch (const std::logic_error&) {
            throw;
        } catch (const std::exception& error) {
            if (card) {
                card->setConverting(false);
                core::logWarn(kTag, QStringLiteral("clipboard read failed"), QString::fromUtf8(error.what()));
                kit::showAppError(card, QStringLiteral("读取剪贴板失败，请重试"));
            }
            co_return;
        }
        if (!card) {
            co_return;
        }
        // A missing image and an image of zero bytes are treated alike, so no empty file is
        // written.
        if (!bytes || bytes->isEmpty()) {
            card->setConverting(false);
            if (showEmptyHint) {
                kit::showAppSnackBar(card, QStringLiteral("剪贴板中没有图片"));
            }
            co_return;
        }
        SavedPaste saved;
        try {
            // An empty configured path falls back to the system's temporary directory. The write
            // does not suspend, so the card checked above is still there in the handler.
            saved = saveClipboardImage(*bytes, tempDir.isEmpty() ? QDir::tempPath() : tempDir);
        } catch (const core::ClipboardImageException& error) {
            card->setConverting(false);
            core::logWarn(kTag, QStringLiteral("clipboard temp write failed"),
                          QString::fromUtf8(error.what()));
            kit::showAppError(card, QStringLiteral("截图保存失败，请重试"));
            co_return;
        }
        try {
            QCoro::Task<void> converting =
                convertAndAdd(card, {PickedMaterialFile{saved.path, saved.displayName}});
            co_await std::move(converting);
        } catch (...) {
            // Failures of the conversion itself are handled inside convertAndAdd; what arrives
            // here is mostly a rethrown logic_error, and the file must not stay behind in that
            // case either.
            deleteTempFileQuietly(saved.path);
            throw;
        }
        // Also reached when the card was closed during the conversion, because convertAndAdd then
        // returns normally.
        deleteTempFileQuietly(saved.path);
    }
};

// `keyPrefix` starts the object names of the card's controls: "m" gives "m-paste", "m-pick" and,
// for the first row, "m-0-remove". Changing the prefix or the suffixes breaks lookups by name.
MaterialCard::MaterialCard(QString keyPrefix, MaterialCardHooks hooks, bool acceptDrops, QWidget* parent)
    : FormSectionCard(QStringLiteral("会议材料"), kit::appColorsOf(parent).border, parent),
      m_keyPrefix(std::move(keyPrefix)), m_hooks(std::move(hooks))
{
    setAcceptDrops(acceptDrops);
    auto* trailing = new QWidget(this);
    auto* buttons = new QHBoxLayout(trailing);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_paste = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("粘贴截图"), trailing);
    m_paste->setObjectName(m_keyPrefix + QStringLiteral("-paste"));
    m_paste->setIcon(kit::appIcon(kit::AppIcon::paste, kit::appThemeOf(parent).scheme.primary, 16));
    m_pick = kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("选择文件"), trailing);
    m_pick->setObjectName(m_keyPrefix + QStringLiteral("-pick"));
    buttons->addWidget(m_paste);
    buttons->addWidget(m_pick);
    setTrailing(trailing);
    // A press on the button asks for the hint, so an empty clipboard gets an answer instead of
    // seeming to do nothing.
    connect(m_paste, &QPushButton::clicked, this, [this] { pasteScreenshot(true); });
    connect(m_pick, &QPushButton::clicked, this, [this] { pickFiles(); });
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    body()->addWidget(m_content);
    // Has to come last: it uses both buttons as well as the content widget and its layout.
    rebuild();
}

// Takes the owner's list as the new truth. An equal list changes nothing, so the existing rows and
// the keyboard focus survive repeated calls.
void MaterialCard::setMaterials(const QList<core::PreMeetingMaterialInput>& materials)
{
    if (materials != m_materials) {
        m_materials = materials;
        rebuild();
        // Read after the rebuild, when m_removes holds the new buttons, and cleared in the same
        // step so that a later list change does not pull the focus again.
        if (const std::optional<int> row = std::exchange(m_refocusRow, std::nullopt)) {
            // The remove button of the row that came up into its place, else of the row before,
            // else the drop zone that stands where the rows were.
            const int at = kit::rowInPlaceOf(*row, static_cast<int>(m_removes.size()));
            QWidget* target = at >= 0 ? m_removes[at] : m_dropZone.data();
            if (target) {
                target->setFocus(Qt::TabFocusReason);
            }
        }
    }
}

void MaterialCard::setDisabled(bool disabled)
{
    if (disabled != m_disabled) {
        m_disabled = disabled;
        rebuild();
    }
}

// Unlike the other setters it does not compare first: each call rebuilds the card and tells the
// owner. The hook comes last, when the buttons already show the new state.
void MaterialCard::setConverting(bool converting)
{
    m_converting = converting;
    rebuild();
    if (m_hooks.onConvertingChanged) {
        m_hooks.onConvertingChanged(converting);
    }
}

void MaterialCard::setDragging(bool dragging)
{
    if (dragging != m_dragging) {
        m_dragging = dragging;
        rebuild();
    }
}

// A refused paste is answered with a message, whereas pickFiles and dropFiles refuse silently.
void MaterialCard::pasteScreenshot(bool showEmptyHint)
{
    if (!takesFiles()) {
        kit::showAppSnackBar(this, QStringLiteral("材料转换中，请稍候再粘贴"));
        return;
    }
    // Raised before the flow starts. The flow begins running at once and may finish without
    // suspending; raising the flag afterwards would undo its setConverting(false) and leave the
    // card busy.
    setConverting(true);
    QCoro::Task<void> flow = MaterialCardFlows::paste(QPointer<MaterialCard>(this), showEmptyHint);
    platform::detach(QStringLiteral("material_card.paste"), std::move(flow));
}

void MaterialCard::pickFiles()
{
    if (!takesFiles()) {
        return;
    }
    // Raised first for the same reason as in pasteScreenshot: the flow lowers it again on its way
    // out.
    setConverting(true);
    QCoro::Task<void> flow = MaterialCardFlows::pick(QPointer<MaterialCard>(this));
    platform::detach(QStringLiteral("material_card.pick"), std::move(flow));
}

void MaterialCard::dropFiles(const QStringList& paths)
{
    // A drop ends the drag without a leave event, so the highlight is cleared here, and before the
    // checks so that a refused drop clears it too.
    setDragging(false);
    if (!takesFiles() || paths.isEmpty()) {
        return;
    }
    setConverting(true);
    QList<PickedMaterialFile> files;
    for (const QString& path : paths) {
        files.append({path, pickedFileName(path)});
    }
    QCoro::Task<void> flow = MaterialCardFlows::convertAndAdd(QPointer<MaterialCard>(this), files);
    platform::detach(QStringLiteral("material_card.drop"), std::move(flow));
}

void MaterialCard::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        // Files are accepted even while the card takes none. The highlight then stays off, and
        // dropFiles discards the drop.
        event->acceptProposedAction();
        if (takesFiles()) {
            setDragging(true);
        }
    }
}

void MaterialCard::dragLeaveEvent(QDragLeaveEvent*)
{
    setDragging(false);
}

void MaterialCard::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    // A drop that yields no local files arrives as an empty list, which dropFiles ignores.
    dropFiles(platform::droppedLocalFiles(event->mimeData()));
}

// Brings the buttons and the content in line with the current fields; the setters call it after
// changing one. Rows are thrown away and made anew each time, so no pointer to a row widget may be
// kept across a call.
void MaterialCard::rebuild()
{
    setHighlighted(m_dragging);
    const bool idle = takesFiles();
    m_paste->setEnabled(idle);
    m_pick->setEnabled(idle);
    m_pick->setText(m_converting ? QStringLiteral("转换中…") : QStringLiteral("选择文件"));
    kit::showButtonIconBusy(m_pick, m_converting,
                            kit::appIcon(kit::AppIcon::folder, kit::appThemeOf(this).scheme.primary, 16));
    // The cast holds because the constructor gives m_content a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    // A new zone would start at its final level and cut the fade short, so the existing one is
    // reused while the list stays empty.
    if (m_materials.isEmpty() && m_dropZone) {
        // Still empty: the zone stays and eases its highlight in or out.
        static_cast<DropZone*>(m_dropZone.data())->setHighlighted(m_dragging);
        return;
    }
    kit::clearLayout(column);
    // These pointers belong to the rows just cleared; leaving them would let setMaterials give the
    // focus to a discarded button.
    m_removes.clear();
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    if (m_materials.isEmpty()) {
        // The zone is not disabled during a conversion; a click then relies on the check in
        // pickFiles.
        auto* zone = new DropZone(
            m_dragging, [this] { pickFiles(); }, m_content);
        zone->setObjectName(m_keyPrefix + QStringLiteral("-dropzone"));
        column->addWidget(zone);
        m_dropZone = zone;
        kit::takeTurnWhereHeld(m_content);
        return;
    }
    for (int i = 0; i < m_materials.size(); ++i) {
        const QString key = QStringLiteral("%1-%2").arg(m_keyPrefix).arg(i);
        auto* row = new QWidget(m_content);
        row->setObjectName(key);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new kit::AppIconView(kit::AppIcon::file, 18, colors.secondaryText, row));
        auto* name = new kit::ElidedLabel(m_materials[i].fileName, row);
        name->setObjectName(key + QStringLiteral("-name"));
        name->setFont(theme.font(14));
        name->setColor(colors.primaryText);
        name->setFullTextToolTip(true);
        // Ignoring the width hint lets a long name shrink and be elided instead of widening the
        // card; the stretch below gives it the space the icon and button leave.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(name, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(key + QStringLiteral("-remove"));
        remove->setIcon(kit::appIcon(kit::AppIcon::trash, colors.secondaryText, 18));
        remove->setAutoRaise(true);
        remove->setEnabled(idle);
        // The tooltip explains the disabled button, since removal waits until the card takes files
        // again.
        remove->setToolTip(idle ? QStringLiteral("删除材料") : QStringLiteral("转换中，完成后可删除"));
        remove->setAccessibleName(QStringLiteral("删除材料"));
        // The captured index stays right because a changed list rebuilds the rows with new
        // handlers.
        connect(remove, &QToolButton::clicked, this, [this, i, remove] {
            // Noted before the hook runs, because the owner may call setMaterials from inside it,
            // which uses the value and replaces this button. Without focus on the button nothing
            // is noted, and the focus stays where it is.
            if (remove->hasFocus()) {
                m_refocusRow = i;
            }
            if (m_hooks.onRemoved) {
                m_hooks.onRemoved(i);
            }
        });
        line->addWidget(remove);
        m_removes << remove;
        column->addWidget(row);
    }
    // Stands in for the drop zone's instructions, which are gone once there are rows.
    auto* hintRow = new QWidget(m_content);
    auto* hint = new QHBoxLayout(hintRow);
    hint->setContentsMargins(0, 4, 0, 0);
    hint->addWidget(new kit::AppIconView(kit::AppIcon::add, 14, colors.secondaryText, hintRow));
    hint->addWidget(kit::createPlainLabel(QStringLiteral("可继续拖拽文件到此区域，或按 Ctrl+V 粘贴截图"),
                                          theme.font(12), colors.secondaryText, hintRow),
                    1);
    column->addWidget(hintRow);
    // The rows are made after the page: they take their Tab turn where they stand, before the form's
    // buttons.
    kit::takeTurnWhereHeld(m_content);
}

} // namespace norvale::shared
