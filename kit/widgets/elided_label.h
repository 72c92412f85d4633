#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace norvale::kit {

// One line of plain text cut with an ellipsis to the width it has (never taken as markup). It asks
// for the whole text's width and, at the least, for the room of a few ellipses (none by default),
// so a layout may narrow it down to nothing. Its accessible name is the whole text.
class ElidedLabel : public QWidget {
    Q_OBJECT
    // Its whole text, as a label's, for whatever reads widgets by their properties.
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    // The whole text.
    const QString& text() const { return m_text; }
    // What is drawn at the current width: the whole text, or its start and an ellipsis.
    QString shownText() const;

    // The text's colour; while none is set, the palette's window text.
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    // Where the line sits; left and vertically centred unless set.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    // On, the tooltip shows the whole text (off by default: no tooltip of its own).
    void setFullTextToolTip(bool on);

    // The narrowest the label asks to be: the room of `count` ellipses.
    void setMinimumEllipses(int count);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_fullTextToolTip = false;
    int m_minimumEllipses = 0;
};

} // namespace norvale::kit
