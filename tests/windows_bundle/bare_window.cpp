// The yardstick of the start-up comparison under wine (scripts/bench-startup-wine.sh): a bare Qt
// Widgets window of the size Norvale opens with, drawing a line of Chinese text in the face Norvale
// asks for, built against the Windows build's Qt and started from the bundle's data folder.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    auto* label = new QLabel(QStringLiteral("欢迎使用 Norvale · 隐私优先的智能会议助手"), &window);
    label->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(24);
    label->setFont(font);
    window.setCentralWidget(label);
    window.resize(1440, 800);
    window.move(10, 10);
    window.show();
    return QApplication::exec();
}
