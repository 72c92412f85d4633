#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>

class QLabel;

namespace norvale::kit {

// The outline of a text field in one state.
struct FieldBorder {
    qreal width = 1;
    QColor color;
    qreal radius = 10;

    bool operator==(const FieldBorder&) const = default;
};

// How a text field is framed: its label and hint, fill, padding and the two outlines. A field shows
// no character counter, so a length limit never shows one.
struct InputDecoration {
    QString label;  // drawn in a notch of the top outline; empty for none
    QString hint;   // shown inside the empty field
    QString prefix; // fixed text before the editor's own (not part of it); empty for none
    QFont labelFont;
    QColor labelColor;
    QColor hintColor;
    QColor fillColor; // transparent for an unfilled field
    QMargins contentPadding{12, 12, 12, 12};
    FieldBorder enabledBorder;
    FieldBorder focusedBorder;
    // A single-line editor's hint too long for its width goes on over more lines, the field growing
    // to hold them; otherwise the editor cuts it short with an ellipsis.
    bool hintWraps = false;
    // Instead, the hint stays on the editor's one line whole, drawn smaller where the editor's size
    // leaves it too little room (down to kMinHintPixelSize).
    bool hintShrinks = false;
};

// The smallest size a shrinking hint is drawn at.
inline constexpr int kMinHintPixelSize = 11;

// The outline of an idle meeting-information field: 0.5 units in the outline colour, radius 10.
FieldBorder idleFieldBorder(const QWidget* context);
// The outline of a focused one: 1.5 units in the primary colour, radius 10.
FieldBorder focusedFieldBorder(const QWidget* context);

// The decoration of the program's text fields (first of the meeting-information title and agenda):
// label and hint 13 units in the secondary text colour, filled with the surface colour, padding 12,
// the idle and focused outlines. Every text input wears it, or the compact form below.
InputDecoration formFieldDecoration(const QWidget* context, const QString& hint, const QString& label);
// The same look with less padding (10 across, 6 up and down), for fields in dense rows and panels.
InputDecoration compactFieldDecoration(const QWidget* context, const QString& hint);

// Frames a text editor (QLineEdit, QPlainTextEdit or QTextEdit) with a decoration: paints the fill,
// the outline of the current state and the label, and shows the hint as the editor's placeholder
// (a wrapping hint of a line edit in a label over it, a shrinking one drawn by the field, each shown
// while the editor is empty). The whole
// box is the field: a press anywhere in it (the padding, the prefix, the wrapped hint) focuses the
// editor. The editor writes in the field's font (the page's, taken again when the field moves to
// other parents) unless the page gave the editor a font of its own; a single-line editor reaches
// into the padding above and below its line, so that a face taller than the font's own line (a
// fallback face drawing Chinese) is not cut off, while its text stays where the padding puts it.
class DecoratedField : public QWidget {
    Q_OBJECT
public:
    DecoratedField(QWidget* editor, InputDecoration decoration, QWidget* parent = nullptr);

    QWidget* editor() const { return m_editor; }
    // The label showing the decoration's prefix (keyed `<editor key>-prefix`); null without one.
    QLabel* prefixLabel() const { return m_prefix; }
    const InputDecoration& decoration() const { return m_decoration; }
    void setDecoration(InputDecoration decoration);
    // The label showing a wrapping hint (keyed `<editor key>-hint`); null when the editor shows it.
    QLabel* wrappedHint() const { return m_wrappedHint; }
    // The font the hint is drawn in at the editor's width now: the editor's, or a smaller one for a
    // shrinking hint that would not fit.
    QFont shownHintFont() const;
    // Where a shrinking hint is drawn, in the field's coordinates; empty while it is not shown.
    QRect shrunkHintArea() const;
    // Whether the focused outline is drawn.
    bool isFocusedLook() const { return m_focused; }
    // The outline drawn now.
    const FieldBorder& currentBorder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyDecoration();
    void refreshWrappedHint();
    bool shrinksHint() const;
    int labelBand() const;
    void followFont();
    int lineReach() const;
    void fitLineReach();

    QWidget* m_editor;
    QLabel* m_prefix = nullptr;
    QLabel* m_wrappedHint = nullptr;
    // The accessible name this field gave its editor (none when the page named it).
    QString m_givenName;
    // The font this field gave its editor, and whether the editor follows the field's (it does
    // unless the page set the editor's font before framing it, or set another one since).
    QFont m_givenFont;
    bool m_followsFont = false;
    bool m_composing = false;
    InputDecoration m_decoration;
    bool m_focused = false;
};

} // namespace norvale::kit
