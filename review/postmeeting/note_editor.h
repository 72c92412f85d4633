#pragma once

// The minutes editor of the post-meeting page. In view mode the minutes are rendered as Markdown in
// a scroll area; in edit mode a plain-text field and a live preview stand side by side when the
// body is at least 1440 pixels wide, otherwise under a two-tab selector. The page owns the text
// (through its callbacks) and the busy flag; the editor owns only its mode and its field.

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;

namespace norvale::platform {
class AppTimer;
} // namespace norvale::platform
namespace norvale::kit {
class BusyIndicator;
class MarkdownView;
} // namespace norvale::kit

namespace norvale::review {

struct NoteEditorCallbacks {
    // Each change of the field, with the whole text.
    std::function<void(const QString& text)> onChanged;
    // Saves; true when saved (the page then leaves edit mode).
    std::function<QCoro::Task<bool>()> onSave;
    std::function<void()> onStartEdit;
    // Discards the edits; gives the text to show.
    std::function<QString()> onCancel;
};

class NoteEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideMinWidth = 1440;
    static constexpr int kPreviewDelayMs = 150;

    NoteEditor(QString content, NoteEditorCallbacks callbacks, QWidget* parent = nullptr);
    ~NoteEditor() override;

    // A new text from outside (a reload, a regeneration); the field takes it only in view mode.
    void setContent(const QString& content);
    void setErrorText(const std::optional<QString>& errorText);
    void setBusy(bool busy);

    bool editMode() const { return m_editMode; }
    bool showPreview() const { return m_showPreview; }
    bool sideBySide() const { return m_sideBySide; }
    QString fieldText() const;
    // The text the preview renders now (it follows the field after a short pause).
    QString previewText() const { return m_previewText; }

    // The buttons' actions.
    void startEditing();
    void cancelEditing();
    QCoro::Task<void> finishEditing();
    // Back to view mode with the given text, when the page left edit mode (a meeting change, a
    // save through the guard's dialog does not).
    void leaveEditMode();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildBar();
    QWidget* buildViewBody();
    QWidget* buildEditBody();
    void setEditMode(bool editMode);
    void takeText(const QString& text);
    void applyEditLayout();
    void renderPreview();
    void updateKeys();

    QString m_content;
    NoteEditorCallbacks m_callbacks;
    bool m_editMode = false;
    bool m_showPreview = false;
    bool m_sideBySide = false;
    bool m_busy = false;
    QString m_previewText;

    QPushButton* m_editButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_doneButton = nullptr;
    kit::BusyIndicator* m_doneBusy = nullptr;
    QStackedWidget* m_bodies = nullptr;
    QScrollArea* m_viewScroll = nullptr;
    kit::MarkdownView* m_view = nullptr;
    QWidget* m_editBody = nullptr;
    QWidget* m_tabs = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QWidget* m_fieldBox = nullptr; // the field's outlined box
    QWidget* m_divider = nullptr;
    QWidget* m_previewBox = nullptr;
    QStackedWidget* m_previewPages = nullptr;
    kit::MarkdownView* m_preview = nullptr;
    QLabel* m_previewPlaceholder = nullptr;
    QLabel* m_errorStrip = nullptr;
    platform::AppTimer* m_previewTimer = nullptr;
};

} // namespace norvale::review
