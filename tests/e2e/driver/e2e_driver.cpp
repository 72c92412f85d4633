// The end-to-end driver: a Qt generic plugin loaded into the unmodified Norvale program through
// QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=norvale-e2e. It is never part of the product.
//
// With NORVALE_E2E_SOCKET set it connects to the test's local socket (or, given "tcp:<port>", to
// the test's loopback port) and answers one JSON object a line: a request {"id":n,"cmd":...} gets
// {"id":n,"ok":true|false,...}. Widgets are found by their object name (the "key") across all
// top-level windows, the first visible one winning. Waits poll in the program's own event loop
// until their condition holds or their time-out ends; a time-out saves a screen and the widget
// tree beside the screens (NORVALE_E2E_SCREENS).
//
// Requests ("cmd"): ping; get {key} -> found, visible, enabled, checked, focused, active (its window is the
// active one), devicePixelRatio, text, deepText (the texts of the widget and its visible descendants, item
// views by their rows); focus -> the same of the widget with the keyboard focus, and its key; click {key};
// clickText {text} (the visible widget saying exactly that; a check box or radio button is clicked on its
// indicator and the click fails when it changed nothing); type {key, text} (key events, one a code point);
// key {key, name} (a key sequence: "Return", "Ctrl+Z"); setText {key, text}; wait {key, text?, enabled?,
// tail?, timeout} (tail: the widget's deep text ends with these lines, after at least one other); waitAny
// {keys, timeout} (the first of the keys shown; its key); waitText {text, exact?, timeout}; waitGone {key,
// timeout}; fileDialog {path | dir | cancel, timeout} (the shown file dialog answered through its file name
// field and its buttons; dir keeps the suggested name and saves into that folder; Windows' own dialog also
// answers with its suggested name and file types); screen {name} -> e2e-<name>.png; tree -> the widget tree
// as text; clickRow {key, row} (the row of an item view, moved onto and clicked where it is drawn);
// clickAction {key} (the action of that name in a shown menu, clicked where the menu draws it); core
// {command} -> reply (a line for the stand-in core's test export, such as "log" for its call log);
// firstFrame -> window (the class and title of the first top-level window painted), paintMs and exposeMs
// (its first paint and its first expose, when the system first showed it, in milliseconds from the
// driver's load; -1 when there was none yet).
//
// With NORVALE_E2E_EXIT_AT_FRAME set the driver ends the process right after a first frame: the
// value "window" means the first paint into any shown top-level window (its own or a child's: Qt
// sends no paint to a window its opaque children cover), any other value the first paint of the
// widget with that key or of one inside it (a page its scroll area covers gets no paint of its own).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvale::e2e {

namespace {

constexpr int kPollMs = 20;

QString ownText(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return button->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        return edit->text();
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(w)) {
        return edit->toPlainText();
    }
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(w)) {
        return edit->toPlainText();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        return combo->currentText();
    }
    if (const auto* menu = qobject_cast<const QMenu*>(w)) {
        // A menu's entries are actions, not widgets: the visible ones, a line each.
        QStringList entries;
        for (const QAction* action : menu->actions()) {
            if (action->isVisible() && !action->isSeparator()) {
                entries << action->text();
            }
        }
        return entries.join(QLatin1Char('\n'));
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) {
        QStringList rows;
        if (const QAbstractItemModel* model = view->model()) {
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
                    rows << model->index(r, c, view->rootIndex()).data(Qt::DisplayRole).toString();
                }
            }
        }
        return rows.join(QLatin1Char('\n'));
    }
    const QVariant text = w->property("text");
    return text.typeId() == QMetaType::QString ? text.toString() : QString();
}

// The widget's own text and the texts of its visible descendants, in tree order.
QString deepText(const QWidget* w)
{
    QStringList parts;
    const QString own = ownText(w);
    if (!own.isEmpty()) {
        parts << own;
    }
    if (qobject_cast<const QAbstractItemView*>(w) == nullptr) {
        for (QObject* child : w->children()) {
            auto* cw = qobject_cast<QWidget*>(child);
            if (cw != nullptr && cw->isVisible()) {
                const QString inner = deepText(cw);
                if (!inner.isEmpty()) {
                    parts << inner;
                }
            }
        }
    }
    return parts.join(QLatin1Char('\n'));
}

QList<QWidget*> windows()
{
    QList<QWidget*> shown;
    QList<QWidget*> hidden;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        (w->isVisible() ? shown : hidden) << w;
    }
    return shown + hidden;
}

QWidget* findKey(const QString& key)
{
    QWidget* hiddenMatch = nullptr;
    for (QWidget* top : windows()) {
        QList<QWidget*> found = top->findChildren<QWidget*>(key);
        if (top->objectName() == key) {
            found.prepend(top);
        }
        for (QWidget* w : found) {
            if (w->isVisible()) {
                return w;
            }
            if (hiddenMatch == nullptr) {
                hiddenMatch = w;
            }
        }
    }
    return hiddenMatch;
}

// The first visible widget whose own text holds `text` (or equals it, with `exact`).
QWidget* findText(const QString& text, bool exact = false)
{
    for (QWidget* top : windows()) {
        if (!top->isVisible()) {
            continue;
        }
        QList<QWidget*> all = top->findChildren<QWidget*>();
        all.prepend(top);
        for (QWidget* w : all) {
            const QString own = ownText(w);
            if (w->isVisible() && (exact ? own == text : own.contains(text))) {
                return w;
            }
        }
    }
    return nullptr;
}

// The first `codePoints` code points of `text`, a surrogate without its partner written as \uXXXX:
// a reply must stay valid UTF-8 whatever a widget holds, and a cut never splits a pair.
QString escapedPrefix(const QString& text, int codePoints)
{
    QString out;
    int taken = 0;
    for (qsizetype i = 0; i < text.size() && taken < codePoints; ++i, ++taken) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate()) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

void dumpTree(QTextStream& out, const QWidget* w, int depth)
{
    QString line = QString(depth * 2, QLatin1Char(' ')) + QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) {
        line += QStringLiteral(" #") + w->objectName();
    }
    line += w->isVisible() ? QStringLiteral(" visible") : QStringLiteral(" hidden");
    if (!w->isEnabled()) {
        line += QStringLiteral(" disabled");
    }
    const QRect g = w->geometry();
    line += QStringLiteral(" [%1,%2 %3x%4]").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    const QString text = ownText(w);
    if (!text.isEmpty()) {
        QString shown = escapedPrefix(text, 200);
        shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        line += QStringLiteral(" \"") + shown + QLatin1Char('"');
    }
    out << line << '\n';
    if (!w->isVisible() && depth > 0) {
        return; // hidden subtrees only by their root
    }
    for (QObject* child : w->children()) {
        if (auto* cw = qobject_cast<QWidget*>(child)) {
            dumpTree(out, cw, depth + 1);
        }
    }
}

int keyOf(QChar c)
{
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
        return Qt::Key_A + (c.unicode() - 'a');
    }
    if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
        return c.toUpper().unicode();
    }
    return Qt::Key_unknown;
}

void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Where a click lands: a check box or radio button on its indicator (its centre can be empty
// space in a full-width row), any other widget in its centre.
QPointF clickPoint(QWidget* target)
{
    const bool check = qobject_cast<QCheckBox*>(target) != nullptr;
    if (check || qobject_cast<QRadioButton*>(target) != nullptr) {
        QStyleOptionButton option;
        option.initFrom(target);
        const QRect indicator = target->style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, target);
        if (indicator.isValid()) {
            return QPointF(indicator.center());
        }
    }
    return QPointF(target->rect().center());
}

void sendClick(QWidget* target)
{
    const QPointF local = clickPoint(target);
    const QPointF global(target->mapToGlobal(local));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const QPointer<QWidget> guard(target);
    QApplication::sendEvent(target, &press);
    if (guard.isNull()) {
        return; // the press closed what it pressed
    }
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The shown menu holding an action of that name, and the action.
std::pair<QMenu*, QAction*> findMenuAction(const QString& key)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(top);
        if (menu == nullptr || !menu->isVisible()) {
            continue;
        }
        for (QAction* action : menu->actions()) {
            if (action->objectName() == key) {
                return {menu, action};
            }
        }
    }
    return {nullptr, nullptr};
}

void sendMenuClick(QMenu* menu, QAction* action)
{
    const QPointF local(menu->actionGeometry(action).center());
    const QPointF global(menu->mapToGlobal(local));
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const QPointer<QMenu> guard(menu);
    QApplication::sendEvent(menu, &press);
    if (guard.isNull()) {
        return;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(menu, &release);
}

// The stand-in core's test export, looked up in the core library the program loaded.
using TestControl = std::int32_t (*)(const char*, char*, std::int32_t);

#ifdef Q_OS_WIN
TestControl coreTestControl()
{
    HMODULE core = GetModuleHandleW(L"qs_core.dll");
    if (core == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<TestControl>(
        reinterpret_cast<void*>(GetProcAddress(core, "qs_core_test_control")));
}
#else
TestControl coreTestControl()
{
    std::string path;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libqs_core") != nullptr) {
                *static_cast<std::string*>(out) = info->dlpi_name;
                return 1;
            }
            return 0;
        },
        &path);
    if (path.empty()) {
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    auto* control = reinterpret_cast<TestControl>(dlsym(handle, "qs_core_test_control"));
    dlclose(handle); // the program keeps its own reference
    return control;
}
#endif

} // namespace

#ifdef Q_OS_WIN
// Windows' own file dialog, which Qt shows for a QFileDialog there: a dialog window of this
// process, answered through its controls as a user would (the file name typed into its field, then
// its default button).
// The dialogs answered already: one may still be on screen for a moment while it closes, and is not
// the one a later request means.
std::vector<HWND>& answeredNativeDialogs()
{
    static std::vector<HWND> answered;
    return answered;
}

BOOL CALLBACK findNativeFileDialog(HWND window, LPARAM context)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[32] = {};
    const std::vector<HWND>& answered = answeredNativeDialogs();
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        std::find(answered.begin(), answered.end(), window) == answered.end() &&
        GetClassNameW(window, className, 32) > 0 && std::wcscmp(className, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(context) = window;
        return FALSE;
    }
    return TRUE;
}

struct NativeControls {
    HWND nameField = nullptr;
    HWND typeList = nullptr;
    QJsonArray seen;
};

QString nativeText(HWND control)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    return QString::fromWCharArray(text.data(), length);
}

// The entries of a combo box of this process, a line each (the file dialog's file types).
QJsonArray nativeComboEntries(HWND combo)
{
    QJsonArray entries;
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring entry(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
        entries.append(QString::fromWCharArray(entry.c_str()));
    }
    return entries;
}

BOOL CALLBACK findNativeControls(HWND child, LPARAM context)
{
    auto* controls = reinterpret_cast<NativeControls*>(context);
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    wchar_t text[128] = {};
    GetWindowTextW(child, text, 128);
    controls->seen.append(
        QStringLiteral("%1 #%2 %3 \"%4\"")
            .arg(QString::fromWCharArray(className))
            .arg(GetDlgCtrlID(child))
            .arg(IsWindowVisible(child) ? QStringLiteral("shown") : QStringLiteral("hidden"))
            .arg(QString::fromWCharArray(text)));
    if (controls->typeList == nullptr && IsWindowVisible(child) && std::wcscmp(className, L"ComboBox") == 0) {
        controls->typeList = child;
    }
    if (controls->nameField == nullptr && IsWindowVisible(child) && IsWindowEnabled(child) &&
        std::wcscmp(className, L"Edit") == 0) {
        controls->nameField = child;
    }
    return TRUE;
}
#endif

class Driver : public QObject {
public:
    Driver()
    {
        // Watching for the first frame starts at once: a window shown before the event loop runs
        // can be painted before any queued call.
        // So is the record of the first window's first paint and first expose.
        m_exitAt = qEnvironmentVariable("NORVALE_E2E_EXIT_AT_FRAME");
        m_sinceLoad.start();
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(0, this, &Driver::begin);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint || event->type() == QEvent::Expose) {
            recordFirstFrame(watched, event);
        }
        if (event->type() == QEvent::Paint && !m_exitAt.isEmpty() && !m_exitQueued &&
            watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            const bool hit =
                m_exitAt == QLatin1String("window") ? w->window()->isVisible() : within(w, m_exitAt);
            if (hit) {
                m_exitQueued = true;
                std::fprintf(stderr, "e2e driver: first frame of %s %s\n", w->metaObject()->className(),
                             qPrintable(w->objectName()));
                // After this paint the frame is flushed; the queued call runs once it is.
                QTimer::singleShot(0, [] {
                    std::fflush(nullptr);
                    std::_Exit(0);
                });
            }
        }
        return false;
    }

private:
    // The first top-level widget window painted, and every window's first expose: a window's
    // expose can come before any paint of it.
    void recordFirstFrame(QObject* watched, QEvent* event)
    {
        if (event->type() == QEvent::Expose && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            if (window->isExposed() && !m_firstExposed.contains(window)) {
                m_firstExposed.insert(window, m_sinceLoad.elapsed());
            }
        } else if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_firstPainted) {
            m_firstPainted = static_cast<QWidget*>(watched)->window();
            m_firstPaintMs = m_sinceLoad.elapsed();
        }
    }

    QJsonObject describeFirstFrame() const
    {
        QJsonObject out{{QStringLiteral("paintMs"), m_firstPaintMs}, {QStringLiteral("exposeMs"), -1}};
        if (m_firstPainted) {
            out.insert(
                QStringLiteral("window"),
                QStringLiteral("%1 %2").arg(QString::fromLatin1(m_firstPainted->metaObject()->className()),
                                            m_firstPainted->windowTitle()));
            out.insert(QStringLiteral("exposeMs"), m_firstExposed.value(m_firstPainted->windowHandle(), -1));
        }
        return out;
    }

    // Whether `w` or one of its ancestors has the key.
    static bool within(const QWidget* w, const QString& key)
    {
        for (; w != nullptr; w = w->parentWidget()) {
            if (w->objectName() == key) {
                return true;
            }
        }
        return false;
    }

    struct Pending {
        QJsonObject request;
        QElapsedTimer clock;
        int timeoutMs = 0;
    };

    void begin()
    {
        m_screens = qEnvironmentVariable("NORVALE_E2E_SCREENS", QDir::currentPath());
        const QString path = qEnvironmentVariable("NORVALE_E2E_SOCKET");
        if (path.isEmpty()) {
            return;
        }
        // "tcp:<port>" is the test's listener on this machine's loopback: a program under wine
        // reaches the Linux side that way, a local socket of Qt being a named pipe on Windows.
        bool connected = false;
        if (path.startsWith(QLatin1String("tcp:"))) {
            auto* tcp = new QTcpSocket(this);
            m_socket = tcp;
            connect(tcp, &QTcpSocket::readyRead, this, &Driver::readRequests);
            tcp->connectToHost(QHostAddress(QHostAddress::LocalHost), path.mid(4).toUShort());
            connected = tcp->waitForConnected(10000);
        } else {
            auto* local = new QLocalSocket(this);
            m_socket = local;
            connect(local, &QLocalSocket::readyRead, this, &Driver::readRequests);
            local->connectToServer(path);
            connected = local->waitForConnected(10000);
        }
        if (!connected) {
            std::fprintf(stderr, "e2e driver: cannot connect to %s\n", qPrintable(path));
            return;
        }
        send(QJsonObject{{QStringLiteral("hello"), true}, {QStringLiteral("pid"), qApp->applicationPid()}});
        m_poll.setInterval(kPollMs);
        connect(&m_poll, &QTimer::timeout, this, &Driver::pollWaits);
    }

    void send(const QJsonObject& message)
    {
        if (m_socket == nullptr) {
            return;
        }
        m_socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        if (auto* local = qobject_cast<QLocalSocket*>(m_socket.data())) {
            local->flush();
        } else if (auto* tcp = qobject_cast<QAbstractSocket*>(m_socket.data())) {
            tcp->flush();
        }
    }

    void reply(const QJsonObject& request, QJsonObject answer)
    {
        answer.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
        if (!answer.contains(QStringLiteral("ok"))) {
            answer.insert(QStringLiteral("ok"), true);
        }
        send(answer);
    }

    void fail(const QJsonObject& request, const QString& error)
    {
        reply(request, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
    }

    void readRequests()
    {
        while (m_socket->canReadLine()) {
            const QByteArray line = m_socket->readLine().trimmed();
            if (line.isEmpty()) {
                continue;
            }
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            handle(request);
        }
    }

    QJsonObject describe(QWidget* w) const
    {
        QJsonObject out{{QStringLiteral("found"), w != nullptr}};
        if (w == nullptr) {
            return out;
        }
        out.insert(QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()));
        out.insert(QStringLiteral("visible"), w->isVisible());
        out.insert(QStringLiteral("enabled"), w->isEnabled());
        out.insert(QStringLiteral("text"), ownText(w));
        out.insert(QStringLiteral("deepText"), deepText(w));
        out.insert(QStringLiteral("focused"), w->hasFocus());
        out.insert(QStringLiteral("active"), w->isActiveWindow());
        out.insert(QStringLiteral("devicePixelRatio"), w->devicePixelRatioF());
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            out.insert(QStringLiteral("checked"), button->isChecked());
        } else {
            const QVariant checked = w->property("checked");
            if (checked.typeId() == QMetaType::Bool) {
                out.insert(QStringLiteral("checked"), checked.toBool());
            }
        }
        return out;
    }

    void handle(const QJsonObject& request)
    {
        const QString cmd = request.value(QStringLiteral("cmd")).toString();
        const QString key = request.value(QStringLiteral("key")).toString();
        if (cmd == QLatin1String("ping")) {
            reply(request, {});
        } else if (cmd == QLatin1String("get")) {
            reply(request, describe(findKey(key)));
        } else if (cmd == QLatin1String("focus")) {
            QWidget* focused = QApplication::focusWidget();
            QJsonObject answer = describe(focused);
            answer.insert(QStringLiteral("key"), focused != nullptr ? focused->objectName() : QString());
            reply(request, answer);
        } else if (cmd == QLatin1String("clickText")) {
            // A button known by what it says (pages that give it no key).
            QWidget* w = findText(request.value(QStringLiteral("text")).toString(), true);
            if (w == nullptr || !w->isEnabled()) {
                fail(request, QStringLiteral("no enabled widget saying ") +
                                  request.value(QStringLiteral("text")).toString());
                return;
            }
            const QString found = w->objectName();
            sendClick(w);
            reply(request, QJsonObject{{QStringLiteral("key"), found}});
        } else if (cmd == QLatin1String("click") || cmd == QLatin1String("type") ||
                   cmd == QLatin1String("key") || cmd == QLatin1String("setText")) {
            QWidget* w = findKey(key);
            if (w == nullptr || !w->isVisible()) {
                fail(request, QStringLiteral("no visible widget with key ") + key);
                return;
            }
            if (!w->isEnabled()) {
                fail(request, QStringLiteral("widget is disabled: ") + key);
                return;
            }
            std::optional<bool> unchanged;
            const QString error = act(cmd, w, request, unchanged);
            if (!error.isEmpty()) {
                fail(request, error);
                return;
            }
            if (unchanged) {
                // A page may take the click and show its state only once the work behind it is done
                // (a consent stored first): answer when the state moved, or fail at the time-out.
                QJsonObject awaiting = request;
                awaiting.insert(QStringLiteral("wasChecked"), *unchanged);
                Pending pending{awaiting, {}, request.value(QStringLiteral("timeout")).toInt(10000)};
                pending.clock.start();
                m_pending.push_back(pending);
                if (!m_poll.isActive()) {
                    m_poll.start();
                }
                return;
            }
            reply(request, {});
        } else if (cmd == QLatin1String("wait") || cmd == QLatin1String("waitAny") ||
                   cmd == QLatin1String("waitText") || cmd == QLatin1String("waitGone") ||
                   cmd == QLatin1String("fileDialog")) {
            Pending pending{request, {}, request.value(QStringLiteral("timeout")).toInt(10000)};
            pending.clock.start();
            m_pending.push_back(pending);
            if (!m_poll.isActive()) {
                m_poll.start();
            }
            pollWaits();
        } else if (cmd == QLatin1String("firstFrame")) {
            reply(request, describeFirstFrame());
        } else if (cmd == QLatin1String("screen")) {
            const QString file = saveScreen(request.value(QStringLiteral("name")).toString());
            reply(request, QJsonObject{{QStringLiteral("file"), file}});
        } else if (cmd == QLatin1String("clickRow")) {
            auto* view = qobject_cast<QAbstractItemView*>(findKey(key));
            const int row = request.value(QStringLiteral("row")).toInt();
            if (view == nullptr || !view->isVisible() || view->model() == nullptr ||
                row >= view->model()->rowCount(view->rootIndex())) {
                fail(request,
                     QStringLiteral("no shown item view with key %1 and a row %2").arg(key).arg(row));
                return;
            }
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            view->scrollTo(index);
            const QPointF local(view->visualRect(index).center());
            const QPointF global(view->viewport()->mapToGlobal(local));
            QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &move);
            QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &release);
            reply(request, {});
        } else if (cmd == QLatin1String("clickAction")) {
            const auto [menu, action] = findMenuAction(key);
            if (menu == nullptr || !action->isEnabled() || !action->isVisible()) {
                fail(request, QStringLiteral("no enabled action in a shown menu with key ") + key);
                return;
            }
            sendMenuClick(menu, action);
            reply(request, {});
        } else if (cmd == QLatin1String("core")) {
            const TestControl control = coreTestControl();
            if (control == nullptr) {
                fail(request, QStringLiteral("the stand-in core's test export is not loaded"));
                return;
            }
            const QByteArray command = request.value(QStringLiteral("command")).toString().toUtf8();
            QByteArray out(1 << 16, '\0');
            std::int32_t length =
                control(command.constData(), out.data(), static_cast<std::int32_t>(out.size()));
            if (length >= out.size()) {
                out.resize(length + 1);
                length = control(command.constData(), out.data(), static_cast<std::int32_t>(out.size()));
            }
            out.resize(std::min<qsizetype>(length, out.size() - 1));
            reply(request, QJsonObject{{QStringLiteral("reply"), QString::fromUtf8(out)}});
        } else if (cmd == QLatin1String("tree")) {
            reply(request, QJsonObject{{QStringLiteral("tree"), treeText()}});
        } else {
            fail(request, QStringLiteral("unknown command ") + cmd);
        }
    }

    // Empty when it went as asked, else what went wrong.
    QString act(const QString& cmd, QWidget* w, const QJsonObject& request, std::optional<bool>& unchanged)
    {
        if (cmd == QLatin1String("click")) {
            unchanged = clickChecked(w);
            return {};
        }
        w->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        QWidget* target = w;
        if (cmd == QLatin1String("setText")) {
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                edit->setText(request.value(QStringLiteral("text")).toString());
            }
            return {};
        }
        if (cmd == QLatin1String("type")) {
            // One key event a code point: an emoji's two UTF-16 units arrive together, as a
            // keyboard or an input method sends them.
            const QString text = request.value(QStringLiteral("text")).toString();
            for (const char32_t point : text.toUcs4()) {
                const QString one = QString::fromUcs4(&point, 1);
                sendKey(target, one.size() == 1 ? keyOf(one.at(0)) : int(Qt::Key_unknown), Qt::NoModifier,
                        one);
            }
            return {};
        }
        // "key": a key sequence such as "Return", "Backspace", "Ctrl+Z".
        const QKeySequence sequence = QKeySequence::fromString(
            request.value(QStringLiteral("name")).toString(), QKeySequence::PortableText);
        for (int i = 0; i < sequence.count(); ++i) {
            const int k = sequence[i].key();
            QString text;
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                text = QStringLiteral("\r");
            }
            sendKey(target, k, sequence[i].keyboardModifiers(), text);
        }
        return {};
    }

    // A click; for a check box or radio button whose state did not move at once, the state it still
    // has (the proof that the click took is then awaited: a check box toggles, an unchecked radio
    // button becomes checked, or the click closed what it was on).
    static std::optional<bool> clickChecked(QWidget* w)
    {
        auto* button = qobject_cast<QAbstractButton*>(w);
        const bool watched =
            button != nullptr && button->isCheckable() &&
            (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr);
        const bool before = watched && button->isChecked();
        const QPointer<QAbstractButton> guard(button);
        sendClick(w);
        if (!watched || guard.isNull() || toggled(button, before)) {
            return std::nullopt;
        }
        return before;
    }

    static bool toggled(QAbstractButton* button, bool before)
    {
        const bool isRadio = qobject_cast<QRadioButton*>(button) != nullptr;
        return button->isChecked() != before || (isRadio && before);
    }

    // Whether the wait is over; fills the answer when it is.
    bool settle(const QJsonObject& request, QJsonObject& answer)
    {
        const QString cmd = request.value(QStringLiteral("cmd")).toString();
        const QString key = request.value(QStringLiteral("key")).toString();
        const QString text = request.value(QStringLiteral("text")).toString();
        if (cmd == QLatin1String("click")) {
            auto* button = qobject_cast<QAbstractButton*>(findKey(key));
            return button == nullptr || !button->isVisible() ||
                   toggled(button, request.value(QStringLiteral("wasChecked")).toBool());
        }
        if (cmd == QLatin1String("wait")) {
            QWidget* w = findKey(key);
            if (w == nullptr || !w->isVisible()) {
                return false;
            }
            if (request.contains(QStringLiteral("enabled")) &&
                w->isEnabled() != request.value(QStringLiteral("enabled")).toBool()) {
                return false;
            }
            if (!text.isEmpty() && !deepText(w).contains(text)) {
                return false;
            }
            if (request.contains(QStringLiteral("tail")) &&
                !endsWithLines(deepText(w), request.value(QStringLiteral("tail")).toArray())) {
                return false;
            }
            answer = describe(w);
            return true;
        }
        if (cmd == QLatin1String("waitAny")) {
            for (const QJsonValue& one : request.value(QStringLiteral("keys")).toArray()) {
                QWidget* w = findKey(one.toString());
                if (w != nullptr && w->isVisible()) {
                    answer = describe(w);
                    answer.insert(QStringLiteral("key"), one.toString());
                    return true;
                }
            }
            return false;
        }
        if (cmd == QLatin1String("waitText")) {
            QWidget* w = findText(text, request.value(QStringLiteral("exact")).toBool());
            if (w == nullptr) {
                return false;
            }
            answer = describe(w);
            answer.insert(QStringLiteral("key"), w->objectName());
            return true;
        }
        if (cmd == QLatin1String("waitGone")) {
            QWidget* w = findKey(key);
            return w == nullptr || !w->isVisible();
        }
        // fileDialog: the open dialog gets the path in its own file name field and its own button.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            if (dialog == nullptr || !dialog->isVisible()) {
                continue;
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            if (name == nullptr || box == nullptr) {
                // The system's own dialog is shown in its place (Windows): no widgets of Qt's.
                break;
            }
            if (request.value(QStringLiteral("cancel")).toBool()) {
                sendClick(box->button(QDialogButtonBox::Cancel));
                return true;
            }
            answer.insert(QStringLiteral("name"), name->text());
            name->setFocus(Qt::OtherFocusReason);
            name->setText(request.contains(QStringLiteral("dir"))
                              ? request.value(QStringLiteral("dir")).toString() + QLatin1Char('/') +
                                    name->text()
                              : request.value(QStringLiteral("path")).toString());
            QAbstractButton* open = box->button(QDialogButtonBox::Open);
            if (open == nullptr) {
                open = box->button(QDialogButtonBox::Save);
            }
            if (open == nullptr || !open->isEnabled()) {
                return false;
            }
            answer.insert(QStringLiteral("title"), dialog->windowTitle());
            sendClick(open);
            return true;
        }
#ifdef Q_OS_WIN
        return answerNativeFileDialog(request, answer);
#else
        return false;
#endif
    }

#ifdef Q_OS_WIN
    static bool answerNativeFileDialog(const QJsonObject& request, QJsonObject& answer)
    {
        HWND dialog = nullptr;
        EnumWindows(&findNativeFileDialog, reinterpret_cast<LPARAM>(&dialog));
        if (dialog == nullptr) {
            return false;
        }
        wchar_t title[256] = {};
        GetWindowTextW(dialog, title, 256);
        answer.insert(QStringLiteral("title"), QString::fromWCharArray(title));
        NativeControls controls;
        EnumChildWindows(dialog, &findNativeControls, reinterpret_cast<LPARAM>(&controls));
        answer.insert(QStringLiteral("controls"), controls.seen);
        if (controls.nameField == nullptr) {
            return false;
        }
        // What the dialog offers before it is answered: the suggested name, the file types.
        const QString suggested = nativeText(controls.nameField);
        answer.insert(QStringLiteral("name"), suggested);
        if (controls.typeList != nullptr) {
            answer.insert(QStringLiteral("types"), nativeComboEntries(controls.typeList));
        }
        if (request.value(QStringLiteral("cancel")).toBool()) {
            answeredNativeDialogs().push_back(dialog);
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        }
        if (request.contains(QStringLiteral("dir")) && suggested.isEmpty()) {
            return false; // the suggested name is not in its field yet
        }
        // "dir": the suggested name kept, saved into that folder.
        const std::wstring path =
            (request.contains(QStringLiteral("dir"))
                 ? request.value(QStringLiteral("dir")).toString() + QLatin1Char('\\') + suggested
                 : request.value(QStringLiteral("path")).toString())
                .toStdWString();
        SendMessageW(controls.nameField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        answeredNativeDialogs().push_back(dialog);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return true;
    }
#endif

    // Whether the lines of `text` end with `tail`, after at least one line more.
    static bool endsWithLines(const QString& text, const QJsonArray& tail)
    {
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() <= tail.size()) {
            return false;
        }
        const qsizetype offset = lines.size() - tail.size();
        for (qsizetype i = 0; i < tail.size(); ++i) {
            if (lines.at(offset + i) != tail.at(i).toString()) {
                return false;
            }
        }
        return true;
    }

    void pollWaits()
    {
        // A handler can add a request while this runs; work on a copy.
        const std::vector<Pending> pending = std::exchange(m_pending, {});
        std::vector<Pending> still;
        for (const Pending& p : pending) {
            QJsonObject answer;
            if (settle(p.request, answer)) {
                reply(p.request, answer);
            } else if (p.clock.elapsed() >= p.timeoutMs) {
                const QString step = QStringLiteral("timeout-%1").arg(++m_timeouts);
                const QString screen = saveScreen(step);
                const QString treeFile =
                    QDir(m_screens).filePath(QStringLiteral("e2e-%1-tree.txt").arg(step));
                QFile out(treeFile);
                if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    out.write(treeText().toUtf8());
                }
                const bool click =
                    p.request.value(QStringLiteral("cmd")).toString() == QLatin1String("click");
                const QString error = click ? QStringLiteral("the click changed nothing: %1 is still %2")
                                                  .arg(p.request.value(QStringLiteral("key")).toString(),
                                                       p.request.value(QStringLiteral("wasChecked")).toBool()
                                                           ? QStringLiteral("checked")
                                                           : QStringLiteral("unchecked"))
                                            : QStringLiteral("timeout");
                reply(p.request, QJsonObject{{QStringLiteral("ok"), false},
                                             {QStringLiteral("error"), error},
                                             {QStringLiteral("screen"), screen},
                                             {QStringLiteral("treeFile"), treeFile}});
            } else {
                still.push_back(p);
            }
        }
        m_pending.insert(m_pending.end(), still.begin(), still.end());
        if (m_pending.empty()) {
            m_poll.stop();
        }
    }

    QString treeText() const
    {
        QString text;
        QTextStream out(&text);
        for (QWidget* top : windows()) {
            dumpTree(out, top, 0);
        }
        return text;
    }

    // The visible top-level windows drawn where they stand, over the largest of them.
    QString saveScreen(const QString& step) const
    {
        QList<QWidget*> shown;
        QRect area;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->width() > 0 && top->height() > 0) {
                shown << top;
                area = area.united(top->frameGeometry());
            }
        }
        if (shown.isEmpty()) {
            return {};
        }
        std::stable_sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) {
            return a->width() * a->height() > b->width() * b->height();
        });
        QImage image(area.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        for (QWidget* top : shown) {
            painter.drawPixmap(top->geometry().topLeft() - area.topLeft(), top->grab());
        }
        painter.end();
        QDir().mkpath(m_screens);
        const QString file = QDir(m_screens).filePath(QStringLiteral("e2e-%1.png").arg(step));
        return image.save(file) ? file : QString();
    }

    QPointer<QIODevice> m_socket;
    QTimer m_poll;
    std::vector<Pending> m_pending;
    QString m_screens;
    QString m_exitAt;
    bool m_exitQueued = false;
    QElapsedTimer m_sinceLoad;
    QPointer<QWidget> m_firstPainted;
    qint64 m_firstPaintMs = -1;
    QHash<const QWindow*, qint64> m_firstExposed;
    int m_timeouts = 0;
};

class DriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "e2e_driver.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        if (key.compare(QLatin1String("norvale-e2e"), Qt::CaseInsensitive) != 0) {
            return nullptr;
        }
        return new Driver;
    }
};

} // namespace norvale::e2e

#include "e2e_driver.moc"
