#pragma once

// A small turning arc in the primary colour, shown instead of a button's label while its action
// runs:
//
//     showButtonBusy(submitButton, busy, QStringLiteral("登录"));

#include <QString>
#include <QWidget>

class QPushButton;

namespace norvale::shell {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_angle = 0;
};

// While `busy`: no label and a centred indicator (key `<button key>-busy`); otherwise `label`.
void showButtonBusy(QPushButton* button, bool busy, const QString& label);

} // namespace norvale::shell
