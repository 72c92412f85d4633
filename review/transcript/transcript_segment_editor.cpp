/*
 * Builds the inline editor for one segment and keeps its field exactly as tall as the wrapped
 * text. Typing and resizing both lead to fitHeight, which counts the lines, fixes the field's
 * height and tells the owner through the heightChanged hook. The buttons and Escape only call the
 * owner's hooks; the editor neither stores the correction nor closes itself, and the owner reads
 * the result with text().
 */
#include "review/transcript/transcript_segment_editor.h"

#include "core/utils/format.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/color_dot.h"
#include "kit/widgets/form_field_decoration.h"
#include "shared/speakers/speaker_label_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

QToolButton* editorButton(kit::AppIcon icon, const QColor& color, const QString& tooltip, const QString& key,
                          QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setIcon(kit::appIcon(icon, color, 18));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    return button;
}

} // namespace

TranscriptSegmentEditor::TranscriptSegmentEditor(const core::SegmentRecord& segment,
                                                 const QString& speakerName, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_segmentId(segment.segmentId), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("transcript-editor-") + segment.segmentId);
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    const QColor speaker = shared::speakerColor(segment.speaker);
    setAutoFillBackground(false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(8);
    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    auto* time = kit::createPlainLabel(core::formatHms(segment.startMs), theme.monoFont(12),
                                       colors.secondaryText, this);
    time->setFixedWidth(58);
    // In the list's viewport the palette of a label gives way to the view's: the colours are fixed here.
    time->setStyleSheet(QStringLiteral("color:%1;").arg(kit::cssColor(colors.secondaryText)));
    header->addWidget(time);
    header->addWidget(new kit::ColorDot(7, speaker, this));
    auto* name = kit::createPlainLabel(speakerName, theme.font(13, QFont::Medium), speaker, this);
    name->setStyleSheet(QStringLiteral("color:%1;").arg(kit::cssColor(speaker)));
    header->addWidget(name);
    header->addStretch(1);
    column->addLayout(header);

    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("transcript-edit-field-") + segment.segmentId);
    m_field->setAccessibleName(QStringLiteral("编辑该段文字"));
    m_field->setPlainText(segment.text);
    m_field->setFont(theme.font(14));
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves the focus on to the next widget instead of typing a tab character into the
    // segment.
    m_field->setTabChangesFocus(true);
    // The filter sees the field's keys before the field does, which is what lets eventFilter claim
    // Escape.
    m_field->installEventFilter(this);
    m_field->moveCursor(QTextCursor::End);
    column->addWidget(new kit::DecoratedField(m_field, kit::compactFieldDecoration(this, QString()), this));
    row->addLayout(column, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    m_cancel = editorButton(kit::AppIcon::close, colors.secondaryText, QStringLiteral("取消"),
                            QStringLiteral("transcript-edit-cancel-") + segment.segmentId, this);
    m_save = editorButton(kit::AppIcon::checkCircle, theme.scheme.primary, QStringLiteral("保存"),
                          QStringLiteral("transcript-edit-save-") + segment.segmentId, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    row->addLayout(buttons);
    // Keeps the buttons level with the header while the field grows downwards.
    row->setAlignment(buttons, Qt::AlignTop);
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (m_hooks.cancel) {
            m_hooks.cancel();
        }
    });
    connect(m_save, &QToolButton::clicked, this, [this] {
        if (m_hooks.save) {
            m_hooks.save();
        }
    });
    // Connected after setPlainText, so filling the field does not trigger it; the call below does
    // the first fit. That first fit changes the height from 0, so heightChanged runs before the
    // constructor returns, and the hook must not rely on the caller already holding the new
    // editor.
    connect(m_field->document(), &QTextDocument::contentsChanged, this, [this] { fitHeight(); });
    fitHeight();
}

QString TranscriptSegmentEditor::text() const
{
    return m_field->toPlainText();
}

void TranscriptSegmentEditor::setSwitching(bool switching)
{
    // Disabling the buttons does not stop the keyboard, so eventFilter reads this flag before it
    // lets Escape cancel.
    m_switching = switching;
    m_cancel->setEnabled(!switching);
    m_save->setEnabled(!switching);
}

QSize TranscriptSegmentEditor::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    // Allowance for the header line plus the column's spacing of 6. With the margins of 8 above
    // and below, a field 78 high gives 8 + 26 + 78 + 8 = 120.
    const int header = 20 + 6;
    return QSize(QWidget::sizeHint().width(), margins.top() + header + m_fieldHeight + margins.bottom());
}

void TranscriptSegmentEditor::fitHeight()
{
    // The field grows with its text: no inner scrolling, every line shown.
    int lines = 0;
    // The floor of 40 keeps the wrapping width positive when the viewport is still very narrow.
    const int width = std::max(40, m_field->viewport()->width());
    const QFontMetrics metrics(m_field->font());
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), m_field->font());
        QTextOption option;
        // Has to agree with the way the field itself wraps, which is this mode by default;
        // otherwise the count would differ from the lines shown.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int blockLines = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            // The document margin lies on both sides of the text, so it is taken off twice before
            // wrapping.
            line.setLineWidth(width - 2 * m_field->document()->documentMargin());
            ++blockLines;
        }
        layout.endLayout();
        // An empty paragraph still takes up one line, as when Enter has just been pressed.
        lines += std::max(1, blockLines);
    }
    // For example, 3 lines with a spacing of 20, a document margin of 4 and no frame give 60 + 8 +
    // 0 + 10 = 78.
    const int height = lines * metrics.lineSpacing() +
                       2 * static_cast<int>(m_field->document()->documentMargin()) +
                       2 * m_field->frameWidth() + 10;
    if (height == m_fieldHeight) {
        return;
    }
    // Stored before the field is resized and the hook runs: if either leads back here through
    // resizeEvent, the height is found equal and the call ends instead of recursing.
    m_fieldHeight = height;
    m_field->setFixedHeight(height);
    updateGeometry();
    if (m_hooks.heightChanged) {
        m_hooks.heightChanged();
    }
}

void TranscriptSegmentEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can wrap the text into more or fewer lines, so the height is worked out again.
    fitHeight();
}

bool TranscriptSegmentEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Qt offers a key as ShortcutOverride first; accepting that keeps a window shortcut on Escape
    // from taking it, and the key then arrives as a KeyPress. Cancel runs on the KeyPress only, so
    // one press does not cancel twice. While switching, Escape is still swallowed but does
    // nothing.
    if (watched == m_field &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Escape belongs to the editor while it has the focus.
            event->accept();
            if (event->type() == QEvent::KeyPress && !m_switching && m_hooks.cancel) {
                m_hooks.cancel();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace norvale::review
