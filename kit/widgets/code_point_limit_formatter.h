#pragma once

#include <QPointer>
#include <QValidator>

class QLineEdit;
class QPlainTextEdit;

namespace norvale::kit {

// Keeps a text to at most `maxCodePoints` Unicode code points on every edit, typed or pasted: a
// longer text is cut to its first `maxCodePoints` code points (a surrogate pair is one and is never
// split) with the cursor at its end; a text within the limit passes unchanged. Attach it to a
// QLineEdit or a QPlainTextEdit. A cut paste stays one step of the editor's undo history, so undo
// brings back the text from before the paste and redo the cut text.
class CodePointLimitFormatter : public QValidator {
    Q_OBJECT
public:
    explicit CodePointLimitFormatter(int maxCodePoints, QObject* parent = nullptr);

    int maxCodePoints() const { return m_maxCodePoints; }
    // A new limit applies from the next edit on.
    void setMaxCodePoints(int maxCodePoints) { m_maxCodePoints = maxCodePoints; }
    // With digits only, every character other than 0-9 (letters, blanks, full-width digits) is
    // dropped from an edit before it is cut to the limit, so a pasted "123 456" keeps all six digits.
    void setDigitsOnly(bool digitsOnly) { m_digitsOnly = digitsOnly; }
    bool digitsOnly() const { return m_digitsOnly; }

    // The text after an edit: `text` itself when it is within the limit (and holds only digits, in
    // that mode), else its filtered and cut form.
    QString format(const QString& text) const;

    // The last guard for what reaches the line edit some other way (a drop, an input method, a
    // program's insert): the text is cut there, at the cost of the editor's undo history.
    State validate(QString& input, int& pos) const override;

    // Enforces the limit on an editor: typed text, Ctrl+V and the context menu's paste are cut
    // before they reach it, as one undoable edit. What reaches it some other way is cut afterwards:
    // in a line edit through validate, in a multi-line editor joined to the edit that made the text
    // too long.
    void attach(QLineEdit* edit);
    void attach(QPlainTextEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts `incoming` where the editor's selection or cursor is, cut to the limit. Returns false
    // when the result is within the limit, so the editor may take the edit itself.
    bool insertLimited(QWidget* editor, const QString& incoming);
    void pasteLimited(QWidget* editor);
    void showContextMenu(QWidget* editor, QPoint globalPos);

    int m_maxCodePoints;
    bool m_digitsOnly = false;
};

} // namespace norvale::kit
