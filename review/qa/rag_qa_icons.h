#pragma once

#include "kit/app_icons.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

namespace norvale::review {

// The icons of the question-answering views, drawn in code on a 24-unit grid.
enum class RagQaIcon {
    chat,     // two overlapping speech bubbles
    thinking, // a light bulb with a spark inside
    send,     // a paper plane
    copy,     // two overlapping sheets
    link,     // two chain links
};

void paintRagQaIcon(QPainter& painter, const QRectF& rect, RagQaIcon icon, const QColor& color);
QIcon ragQaIcon(RagQaIcon icon, const QColor& color, int size);

// A fixed-size widget that shows one icon.
class RagQaIconView : public shell::PaintedIconView {
    Q_OBJECT
public:
    RagQaIconView(RagQaIcon icon, int size, const QColor& color, QWidget* parent = nullptr);

    RagQaIcon icon() const { return m_icon; }

private:
    RagQaIcon m_icon;
};

} // namespace norvale::review
