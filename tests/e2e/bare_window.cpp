// The start-up benchmark's yardstick: a bare Qt Widgets window of the size Norvale opens with.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1440, 900);
    window.move(10, 10);
    window.show();
    return QApplication::exec();
}
