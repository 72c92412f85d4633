#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace norvale::kit {

// The frame of the application's dialogs: 560 wide (narrower in a small window), corner radius 16,
// a semi-bold title, a body that scrolls vertically when the window is too low, and a row of
// buttons at the bottom right. Show it inside a ModalOverlay. Enter on a button presses that button;
// Enter that no control inside takes (on the card itself, in a single-line field) presses the main
// button, the last one added, unless the dialog has a safe button (below).
//
// A screen reader calls it by its title (or the card's accessible name). Opened, it hands the focus
// on from the card to its safe button if it has one, else to its first field, else to its main
// button unless that one destroys something.
class DialogCard : public QFrame {
    Q_OBJECT
public:
    DialogCard(const QString& title, QWidget* body, QWidget* parent = nullptr);

    // Appends a button to the row, after the ones added before.
    void addButton(QPushButton* button);
    // For a dialog whose main button destroys something (deletes, overwrites): the focus starts on
    // `safe`, the button that keeps everything as it was, and Enter that no control takes presses
    // it, as the system's own message boxes do, so that no bare Enter takes the destructive action.
    void setSafeButton(QPushButton* safe);

    QLabel* titleLabel() const { return m_title; }
    QWidget* body() const { return m_body; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int bodyHeightFor(int width) const;
    int chromeHeightFor(int width) const;
    void fitBody();

    QLabel* m_title;
    QWidget* m_body;
    QScrollArea* m_scroll;
    QWidget* m_buttonRow;
    QVBoxLayout* m_layout;
    QPointer<QPushButton> m_safe;
    QColor m_surface;
    qreal m_radius;
};

// A label for text from anywhere (plain text, wrapped, selectable) in the dialog content style.
QLabel* createDialogText(const QString& text, QWidget* context);

} // namespace norvale::kit
