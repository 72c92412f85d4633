/*
 * Shows a meeting's minutes either rendered or in a field with a live preview, and moves between
 * the two. Two texts are kept apart: m_content, the last text taken from the page, and the field's
 * own, which edits change and onChanged reports. takeText copies the first into the field, and
 * setEditMode switches body, buttons and object names. Edits reach the preview through a timer and
 * renderPreview, while applyEditLayout picks the visible sides. Saving is a coroutine that returns
 * to the view once onSave reports success.
 */
#include "review/postmeeting/note_editor.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/ai_generated_badge.h"
#include "kit/widgets/busy_indicator.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/markdown_view.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "review/postmeeting/segment_button.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

const QString kContentKey = QStringLiteral("postmeeting-content");

// The 17-pixel gap between field and preview, with a hairline in its middle.
class EditorDivider : public QWidget {
public:
    explicit EditorDivider(QWidget* parent) : QWidget(parent) { setFixedWidth(17); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // 17 / 2 is 8 in integer division, so the line sits at x = 8 with 8 pixels on either side.
        painter.fillRect(QRect(width() / 2, 0, 1, height()), kit::appColorsOf(this).border);
    }
};

// The scroll area becomes the owner of `content` through setWidget, so callers build it without a
// parent. The resizable flag makes the content follow the viewport's width.
QScrollArea* scrollOver(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    kit::applySlimScrollBar(scroll);
    return scroll;
}

} // namespace

NoteEditor::NoteEditor(QString content, NoteEditorCallbacks callbacks, QWidget* parent)
    : QWidget(parent), m_content(std::move(content)), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("postmeeting-note-editor"));
    m_previewTimer = new platform::AppTimer(this);
    connect(m_previewTimer, &platform::AppTimer::timeout, this, &NoteEditor::renderPreview);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The three builders have to run before takeText and setEditMode below, which touch the
    // buttons, the view and the field.
    column->addWidget(buildBar());
    m_bodies = new QStackedWidget(this);
    // The order sets the page indexes setEditMode uses: 0 is the view, 1 the edit body.
    m_bodies->addWidget(buildViewBody());
    m_bodies->addWidget(buildEditBody());
    m_bodies->installEventFilter(this);
    column->addWidget(m_bodies, 1);

    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const QColor error = theme.scheme.error;
    m_errorStrip = new QLabel(this);
    m_errorStrip->setObjectName(QStringLiteral("postmeeting-error-strip"));
    m_errorStrip->setTextFormat(Qt::PlainText);
    m_errorStrip->setWordWrap(true);
    m_errorStrip->setFont(theme.font(15));
    m_errorStrip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 10px 16px; }")
                                    .arg(kit::cssColor(error), kit::cssColor(kit::withOpacity(error, 0.1))));
    m_errorStrip->hide();
    column->addWidget(m_errorStrip);

    takeText(m_content);
    setEditMode(false);
}

NoteEditor::~NoteEditor() = default;

QWidget* NoteEditor::buildBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("postmeeting-editor-bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 10, 24, 10);
    row->setSpacing(8);
    row->addWidget(new kit::AiGeneratedBadge(QStringLiteral("postmeeting-ai-badge"), bar));
    row->addStretch(1);
    const kit::AppTheme& theme = kit::appThemeOf(parentWidget());

    m_editButton =
        kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("编辑"), bar, {.minHeight = 32});
    m_editButton->setObjectName(QStringLiteral("postmeeting-edit"));
    m_editButton->setIcon(kit::appIcon(kit::AppIcon::edit, theme.scheme.primary, 16));
    connect(m_editButton, &QPushButton::clicked, this, &NoteEditor::startEditing);
    row->addWidget(m_editButton);

    m_cancelButton =
        kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("取消"), bar, {.minHeight = 32});
    m_cancelButton->setObjectName(QStringLiteral("postmeeting-edit-cancel"));
    m_cancelButton->setIcon(kit::appIcon(kit::AppIcon::close, theme.scheme.primary, 16));
    connect(m_cancelButton, &QPushButton::clicked, this, &NoteEditor::cancelEditing);
    row->addWidget(m_cancelButton);

    m_doneButton =
        kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("完成编辑"), bar, {.minHeight = 32});
    m_doneButton->setObjectName(QStringLiteral("postmeeting-edit-done"));
    m_doneButton->setIcon(kit::appIcon(kit::AppIcon::checkCircle, theme.scheme.onPrimary, 16));
    m_doneBusy = new kit::BusyIndicator(14, m_doneButton);
    m_doneBusy->setObjectName(QStringLiteral("postmeeting-edit-done-busy"));
    m_doneBusy->move(12, 9);
    m_doneBusy->hide();
    connect(m_doneButton, &QPushButton::clicked, this,
            [this] { platform::detach(QStringLiteral("postmeeting"), finishEditing()); });
    row->addWidget(m_doneButton);
    return bar;
}

QWidget* NoteEditor::buildViewBody()
{
    const kit::AppTheme& theme = kit::appThemeOf(parentWidget());
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    m_view = new kit::MarkdownView(QString(), theme.scheme.onSurface, std::nullopt, content);
    m_view->setObjectName(QStringLiteral("postmeeting-markdown"));
    column->addWidget(m_view);
    column->addStretch(1);
    m_viewScroll = scrollOver(content, this);
    m_view->readInside(m_viewScroll);
    return m_viewScroll;
}

QWidget* NoteEditor::buildEditBody()
{
    const kit::AppTheme& theme = kit::appThemeOf(parentWidget());
    const kit::AppColors& colors = kit::appColorsOf(parentWidget());
    m_editBody = new QWidget(this);
    auto* column = new QVBoxLayout(m_editBody);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(8);

    m_tabs = new QWidget(m_editBody);
    m_tabs->setObjectName(QStringLiteral("postmeeting-editor-tab"));
    auto* tabRow = new QHBoxLayout(m_tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    m_tabGroup = new QButtonGroup(m_tabs);
    m_tabGroup->setExclusive(true);
    const QStringList labels{QStringLiteral("编辑"), QStringLiteral("预览")};
    for (int i = 0; i < labels.size(); ++i) {
        QPushButton* tab = createSegmentButton(
            labels[i], QStringLiteral("postmeeting-editor-tab-%1").arg(i == 0 ? "edit" : "preview"),
            i == 0 ? SegmentEdge::first : SegmentEdge::last, m_tabs);
        // The id is the tab's index, 0 for the field and 1 for the preview; the click handler and
        // applyEditLayout rely on these numbers.
        m_tabGroup->addButton(tab, i);
        tabRow->addWidget(tab);
    }
    tabRow->addStretch(1);
    m_tabGroup->button(0)->setChecked(true);
    // idClicked comes from clicks and not from setChecked, so applyEditLayout may check a tab
    // without running this again. The flag is set before applyEditLayout reads it, and focus comes
    // last, once the field's box is shown.
    connect(m_tabGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_showPreview = id == 1;
        if (m_showPreview) {
            renderPreview();
        }
        applyEditLayout();
        if (!m_showPreview) {
            // Back on the field, as the 编辑 button puts the user: typing goes there, at its caret.
            m_field->setFocus(Qt::OtherFocusReason);
        }
    });
    column->addWidget(m_tabs);

    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    m_field = new QPlainTextEdit(m_editBody);
    kit::applySlimScrollBar(m_field);
    // Tab moves on to the next widget instead of writing a tab character into the minutes.
    m_field->setTabChangesFocus(true);
    m_field->setFont(theme.font(14));
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_editMode) {
            return; // the editor itself set the text
        }
        if (m_callbacks.onChanged) {
            m_callbacks.onChanged(m_field->toPlainText());
        }
        // Rendering waits for the timer, so a keystroke does not itself re-render the Markdown.
        m_previewTimer->start(kPreviewDelayMs);
    });
    m_fieldBox = new kit::DecoratedField(
        m_field, kit::formFieldDecoration(m_editBody, QStringLiteral("编辑纪要内容"), QString()), m_editBody);
    row->addWidget(m_fieldBox, 1);
    m_divider = new EditorDivider(m_editBody);
    row->addWidget(m_divider);

    m_previewBox = new QFrame(m_editBody);
    m_previewBox->setObjectName(QStringLiteral("postmeeting-preview"));
    m_previewBox->setStyleSheet(
        QStringLiteral("#postmeeting-preview { border: 1px solid %1; border-radius: 6px; }")
            .arg(kit::cssColor(colors.border)));
    auto* previewColumn = new QVBoxLayout(m_previewBox);
    previewColumn->setContentsMargins(1, 1, 1, 1);
    m_previewPages = new QStackedWidget(m_previewBox);
    m_previewPlaceholder =
        kit::createPlainLabel(QStringLiteral("预览区"), theme.font(13), colors.secondaryText, m_previewPages);
    m_previewPlaceholder->setObjectName(QStringLiteral("postmeeting-preview-placeholder"));
    m_previewPlaceholder->setAlignment(Qt::AlignCenter);
    // Page 0, which renderPreview selects for a blank text; the rendered Markdown added below is
    // page 1.
    m_previewPages->addWidget(m_previewPlaceholder);
    auto* previewContent = new QWidget();
    auto* previewInner = new QVBoxLayout(previewContent);
    previewInner->setContentsMargins(12, 8, 12, 12);
    m_preview = new kit::MarkdownView(QString(), theme.scheme.onSurface, std::nullopt, previewContent);
    m_preview->setObjectName(QStringLiteral("postmeeting-preview-markdown"));
    previewInner->addWidget(m_preview);
    previewInner->addStretch(1);
    QScrollArea* previewScroll = scrollOver(previewContent, m_previewPages);
    previewScroll->setObjectName(QStringLiteral("postmeeting-preview-scroll"));
    m_preview->readInside(previewScroll);
    m_previewPages->addWidget(previewScroll);
    previewColumn->addWidget(m_previewPages);
    row->addWidget(m_previewBox, 1);
    column->addLayout(row, 1);
    return m_editBody;
}

// The width that counts is the body's, not the editor's, so the body's own resizes are watched
// too. Its new width is already set when the event arrives, and the event is passed on, not
// consumed.
bool NoteEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bodies && event->type() == QEvent::Resize) {
        applyEditLayout();
    }
    return QWidget::eventFilter(watched, event);
}

void NoteEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyEditLayout();
}

// At a body width of 1440 both sides and the divider show and the tabs are hidden; at 1439 the
// tabs appear and m_showPreview picks one side. The flag is left alone here, so widening and
// narrowing again returns to the same tab.
void NoteEditor::applyEditLayout()
{
    m_sideBySide = m_bodies->width() >= kSideBySideMinWidth;
    m_tabs->setVisible(!m_sideBySide);
    m_divider->setVisible(m_sideBySide);
    // The outlined box goes with its field, so the shown side takes the whole width.
    const bool fieldShown = m_sideBySide || !m_showPreview;
    // This has to run before the box is hidden, while the focus is still inside it. With no
    // focused widget isAncestorOf gives false.
    if (!fieldShown && m_fieldBox->isVisible() && m_fieldBox->isAncestorOf(QApplication::focusWidget())) {
        // Hidden with the focus, the field would pass it on down the chain (as far as the title
        // bar); the tab that showed the preview keeps it.
        m_tabGroup->button(1)->setFocus(Qt::OtherFocusReason);
    }
    m_fieldBox->setVisible(fieldShown);
    m_previewBox->setVisible(m_sideBySide || m_showPreview);
    m_tabGroup->button(m_showPreview ? 1 : 0)->setChecked(true);
}

// In edit mode only m_content changes, so the user's typing and caret are left alone; leaving
// through finishEditing or leaveEditMode then renders the new text. An equal text returns early
// and does not move the caret.
void NoteEditor::setContent(const QString& content)
{
    if (content == m_content) {
        return;
    }
    m_content = content;
    if (!m_editMode) {
        takeText(m_content);
    }
}

// Presence decides, not length: an empty string still shows the strip, while nullopt hides it.
void NoteEditor::setErrorText(const std::optional<QString>& errorText)
{
    m_errorStrip->setVisible(errorText.has_value());
    m_errorStrip->setText(errorText.value_or(QString()));
}

// The only place m_busy changes. The buttons are disabled and the field is read-only while it is
// set; cancelEditing and finishEditing check the flag as well, since they can also be called
// directly.
void NoteEditor::setBusy(bool busy)
{
    m_busy = busy;
    m_cancelButton->setEnabled(!busy);
    m_doneButton->setEnabled(!busy);
    m_field->setReadOnly(busy);
    m_doneBusy->setVisible(busy && m_editMode);
    m_doneButton->setIcon(
        busy ? QIcon() : kit::appIcon(kit::AppIcon::checkCircle, kit::appThemeOf(this).scheme.onPrimary, 16));
}

QString NoteEditor::fieldText() const
{
    return m_field->toPlainText();
}

// Callers pass m_content or a text just stored in it, which is why the view can be filled from the
// member. An equal text is not set again, as setPlainText would clear the undo history; the caret
// goes to the end either way.
void NoteEditor::takeText(const QString& text)
{
    if (m_field->toPlainText() != text) {
        // textChanged fires inside setPlainText, and its handler returns when m_editMode is false;
        // the old value is put back straight after.
        const bool editing = m_editMode;
        m_editMode = false; // no change callback for a text set from here
        m_field->setPlainText(text);
        m_editMode = editing;
    }
    m_field->moveCursor(QTextCursor::End);
    m_view->setData(m_content);
}

// m_editMode is set first because updateKeys reads it. Entering renders the preview at once and
// leaving renders m_content, so neither opens with an older text. The edit body's layout is not
// touched here; startEditing calls applyEditLayout afterwards.
void NoteEditor::setEditMode(bool editMode)
{
    m_editMode = editMode;
    m_bodies->setCurrentIndex(editMode ? 1 : 0);
    m_editButton->setVisible(!editMode);
    m_cancelButton->setVisible(editMode);
    m_doneButton->setVisible(editMode);
    m_doneBusy->setVisible(m_busy && editMode);
    updateKeys();
    if (editMode) {
        renderPreview();
    } else {
        m_view->setData(m_content);
    }
}

// Runs after each mode change, so one of the two widgets holds the key at a time and a lookup by
// that name finds the body on screen.
void NoteEditor::updateKeys()
{
    // The shown body carries the content key.
    m_viewScroll->setObjectName(m_editMode ? QString() : kContentKey);
    m_field->setObjectName(m_editMode ? kContentKey : QStringLiteral("postmeeting-content-field"));
}

// Stopping the timer drops a pending render that this call makes needless. Whitespace alone, such
// as two line breaks, counts as blank and shows the placeholder, though m_previewText keeps it as
// typed.
void NoteEditor::renderPreview()
{
    m_previewTimer->stop();
    m_previewText = m_field->toPlainText();
    const bool blank = m_previewText.trimmed().isEmpty();
    m_previewPages->setCurrentIndex(blank ? 0 : 1);
    if (!blank) {
        m_preview->setData(m_previewText);
    }
}

// The field is matched to m_content before the mode changes, then the body is switched, laid out
// and focused. The page hears of it last, when the editor is ready.
void NoteEditor::startEditing()
{
    if (m_field->toPlainText() != m_content) {
        takeText(m_content);
    }
    m_field->moveCursor(QTextCursor::End);
    m_showPreview = false; // an edit opens on the field, whichever tab the last one ended on
    setEditMode(true);
    applyEditLayout();
    m_field->setFocus(Qt::OtherFocusReason);
    if (m_callbacks.onStartEdit) {
        m_callbacks.onStartEdit();
    }
}

void NoteEditor::cancelEditing()
{
    if (m_busy) {
        return;
    }
    // onCancel is asked while still in edit mode, so a setContent made from inside it changes
    // m_content alone, and the returned text then replaces that. Without the callback the editor
    // goes back to m_content.
    const QString shown = m_callbacks.onCancel ? m_callbacks.onCancel() : m_content;
    m_content = shown;
    setEditMode(false);
    takeText(shown);
}

// For a page that has ended the edit itself: onCancel is not called, and unsaved text in the field
// is replaced by m_content.
void NoteEditor::leaveEditMode()
{
    if (!m_editMode) {
        return;
    }
    setEditMode(false);
    takeText(m_content);
}

QCoro::Task<void> NoteEditor::finishEditing()
{
    if (m_busy || !m_callbacks.onSave) {
        co_return;
    }
    // The editor may be destroyed while the save is awaited, so its members are touched afterwards
    // only behind this check. A failed save keeps edit mode and the field's text as they are.
    const QPointer<NoteEditor> self(this);
    QCoro::Task<bool> saving = m_callbacks.onSave();
    const bool saved = co_await std::move(saving);
    if (self && saved) {
        setEditMode(false);
    }
}

} // namespace norvale::review
