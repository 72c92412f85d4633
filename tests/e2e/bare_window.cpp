// The start-up benchmark's yardstick: a bare Qt Widgets window of the size Norvale opens with,
// with one line of Chinese text in the font families Norvale's theme asks for (kit/app_theme.h),
// at its body size. A program with a Chinese interface pays for finding and loading a CJK face
// and shaping its glyphs before its first frame; a window without text pays none of it.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    QFont font;
    font.setFamilies({QStringLiteral("AlibabaPuHuiTi"), QStringLiteral("SourceHanSansSC"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(15);
    auto* text = new QLabel(QStringLiteral("会议记录、待办和问答都在这里"), &window);
    text->setFont(font);
    text->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(text);
    window.resize(1440, 900);
    window.move(10, 10);
    window.show();
    return QApplication::exec();
}
