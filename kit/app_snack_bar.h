#pragma once

#include "kit/app_icons.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace norvale::platform {
class AppTimer;
} // namespace norvale::platform

namespace norvale::kit {

// The three kinds of snack bar.
enum class AppSnackBarType { info, success, error };

// "AppSnackBarType.info", "AppSnackBarType.success", "AppSnackBarType.error".
QString appSnackBarTypeText(AppSnackBarType type);

// A button on a snack bar: its label and what pressing it does.
struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

struct SnackBarOptions {
    // A compact button at the end of the message row; pressing it runs the callback only.
    std::optional<SnackBarAction> inlineAction;
    // The snack bar's own action; pressing it closes the snack bar and runs the callback. Its
    // presence keeps the snack bar up longer.
    std::optional<SnackBarAction> snackAction;
    AppSnackBarType type = AppSnackBarType::info;
};

inline constexpr qint64 kSnackBarDurationMs = 3000;
inline constexpr qint64 kSnackBarWithActionDurationMs = 5000;

// The width of a snack bar in a host `hostWidth` wide: min(hostWidth - 48, 480).
int snackBarWidthFor(int hostWidth);

// A snack bar as described before it is shown: content, look and display time.
struct AppSnackBar {
    QString message;
    AppSnackBarType type = AppSnackBarType::info;
    std::optional<SnackBarAction> inlineAction;
    std::optional<SnackBarAction> snackAction;
    qint64 durationMs = kSnackBarDurationMs;

    std::optional<AppIcon> icon; // none for info
    QColor iconColor;
    QColor background;
    QColor foreground;
    QColor outline;
    QColor actionColor;
    QFont messageFont;
    QFont actionFont;
};

// Describes a snack bar in the theme of `context`.
AppSnackBar buildAppSnackBar(const QWidget* context, const QString& message, SnackBarOptions options = {});

// The messenger that shows snack bars for `context`: its window. Capture it before an await and
// hand it to showAppSnackBarOn afterwards; the pointer turns null when the window is gone.
QPointer<QWidget> snackBarMessengerOf(QWidget* context);

// Shows a snack bar on the messenger of `context`. Without a context it is dropped with a log line.
void showAppSnackBar(QWidget* context, const QString& message, SnackBarOptions options = {});
void showAppError(QWidget* context, const QString& message);
void showAppSuccess(QWidget* context, const QString& message, std::optional<SnackBarAction> inlineAction = {},
                    std::optional<SnackBarAction> snackAction = {});

// Shows a snack bar on a messenger captured earlier (or on appHost()). When the messenger is gone
// the snack bar is dropped with a warning; nothing is thrown.
void showAppSnackBarOn(const QPointer<QWidget>& messenger, const QString& message,
                       AppSnackBarType type = AppSnackBarType::info);
void showAppErrorOn(const QPointer<QWidget>& messenger, const QString& message);

inline constexpr qint64 kPlainSnackBarDurationMs = 4000;

// A plain snack bar: only the text, light on the dark default snack bar colour, without the
// application's icon and card look, shown for 4 s.
AppSnackBar buildPlainSnackBar(const QWidget* context, const QString& message);
// Shows a plain snack bar on a messenger captured earlier; dropped with a warning when it is gone.
void showPlainSnackBarOn(const QPointer<QWidget>& messenger, const QString& message);

// The drawn snack bar (key `app-snackbar`).
class SnackBarView : public QFrame {
    Q_OBJECT
public:
    SnackBarView(const AppSnackBar& snackBar, QWidget* parent);

    AppSnackBarType type() const { return m_type; }
    QString message() const { return m_message; }

Q_SIGNALS:
    // The snack bar's own action was pressed.
    void actionPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click on the snack bar outside its actions goes to what lies beneath it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The widget of the host under `hostPoint`, the snack bar left out.
    QWidget* widgetBeneath(const QPoint& hostPoint);
    void forward(QMouseEvent* event);

    QPointer<QWidget> m_pressedBeneath;
    AppSnackBarType m_type;
    QString m_message;
    QColor m_background;
    QColor m_outline;
};

// Shows the snack bars of one host window one at a time, in the order they were asked for, each
// for its display time, floating at the bottom centre of the host and lifted above the controls
// that stay in place there (bottom bars and their buttons), so it never lies over one; controls in
// scrolling content are left to scroll, and clicks on the snack bar outside its actions reach them.
class SnackBarMessenger : public QObject {
    Q_OBJECT
public:
    // The messenger of `host`, created on first use; it lives as long as the host.
    static SnackBarMessenger* of(QWidget* host);

    void show(AppSnackBar snackBar);
    // Closes the snack bar on screen (the next one in the queue follows).
    void hideCurrent();
    // The snack bar on screen, or null.
    SnackBarView* current() const { return m_current; }
    int queuedCount() const { return static_cast<int>(m_queue.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SnackBarMessenger(QWidget* host);
    void showNext();
    void place();
    // Places the snack bar again once the events of this turn have run, when a control of the
    // host appeared, moved or changed size.
    void placeSoon();

    QWidget* m_host;
    std::deque<AppSnackBar> m_queue;
    QPointer<SnackBarView> m_current;
    platform::AppTimer* m_timer;
    bool m_placeQueued = false;
};

} // namespace norvale::kit
