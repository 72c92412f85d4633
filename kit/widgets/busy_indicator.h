#pragma once

// A small turning arc in the primary colour, shown instead of a button's label while its action
// runs:
//
//     showButtonBusy(submitButton, busy, QStringLiteral("登录"));

#include "kit/widgets/loading_view.h"

#include <QIcon>
#include <QString>

class QAbstractButton;
class QPushButton;

namespace norvale::kit {

// The application's progress ring at a button's size; clicks go through to the button.
class BusyIndicator : public LoadingRing {
    Q_OBJECT
public:
    explicit BusyIndicator(int size, QWidget* parent = nullptr);
};

// While `busy`: no label and a centred indicator (key `<button key>-busy`); otherwise `label`.
void showButtonBusy(QPushButton* button, bool busy, const QString& label);

// While `busy`: a progress ring of the button's icon size turns in the icon's place (it stands
// still with reduce-motion on; key `<button key>-busy` on the animation); otherwise `icon`.
void showButtonIconBusy(QAbstractButton* button, bool busy, const QIcon& icon);

} // namespace norvale::kit
