#pragma once

#include <QValidator>

class QPlainTextEdit;

namespace norvale::shell {

// Keeps a text to at most `maxCodePoints` Unicode code points on every edit, typed or pasted: a
// longer text is cut to its first `maxCodePoints` code points (a surrogate pair is one and is never
// split) with the cursor at its end; a text within the limit passes unchanged. Install it on a
// QLineEdit with setValidator, or attach it to a QPlainTextEdit.
class CodePointLimitFormatter : public QValidator {
    Q_OBJECT
public:
    explicit CodePointLimitFormatter(int maxCodePoints, QObject* parent = nullptr);

    int maxCodePoints() const { return m_maxCodePoints; }
    // A new limit applies from the next edit on.
    void setMaxCodePoints(int maxCodePoints) { m_maxCodePoints = maxCodePoints; }

    // The text after an edit: `text` itself when it is within the limit, else its cut form.
    QString format(const QString& text) const;

    State validate(QString& input, int& pos) const override;

    // Enforces the limit on a multi-line editor after each of its changes.
    void attach(QPlainTextEdit* edit);

private:
    int m_maxCodePoints;
};

} // namespace norvale::shell
