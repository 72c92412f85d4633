#pragma once

// A titled card of a form: the title with an optional control at its right, then the children.
// Highlighted, its border is 1.5 px in the primary colour; otherwise 0.5 px in `borderColor`.

#include <QColor>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;

namespace norvale::shared {

class FormSectionCard : public QFrame {
    Q_OBJECT
public:
    FormSectionCard(const QString& title, const QColor& borderColor, QWidget* parent = nullptr);

    // Puts `trailing` at the right of the title (replacing an earlier one).
    void setTrailing(QWidget* trailing);
    // The column below the title, for the card's children.
    QVBoxLayout* body() const { return m_body; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_borderColor;
    bool m_highlighted = false;
    QHBoxLayout* m_header;
    QWidget* m_trailing = nullptr;
    QVBoxLayout* m_body;
};

} // namespace norvale::shared
