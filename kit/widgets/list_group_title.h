#pragma once

#include <QLabel>

namespace norvale::kit {

// The title above one date group of a meeting list ("今天", "昨天", ...): the label in 13 px medium
// weight in the secondary text colour, as plain text, with a little space above and below.
class ListGroupTitle : public QLabel {
    Q_OBJECT
public:
    explicit ListGroupTitle(const QString& label, QWidget* parent = nullptr);
};

} // namespace norvale::kit
