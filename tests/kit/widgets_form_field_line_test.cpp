// A decorated single-line field's text as drawn: mixed Chinese and Latin text in the field's own font,
// its whole line (the faces it is drawn from, a fallback one among them) inside the field, at every
// display scale.
#include "kit/app_theme.h"
#include "kit/widgets/form_field_decoration.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;

namespace {

const QString kMixedTitle = QStringLiteral("季度规划评审会 欧阳娜娜·阿卜杜拉 gyp Ág 144");

// The rows of `image` (in device pixels) holding dark ink inside `area`, as [first, last]; {-1, -1}
// for none. The field's fill and outline are light; the text is near black.
std::pair<int, int> inkRows(const QImage& image, const QRect& area)
{
    int first = -1;
    int last = -1;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            if (qGray(image.pixel(x, y)) < 110) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

QRect toDevice(const QRect& rect, qreal ratio)
{
    return QRect(QPoint(qFloor(rect.left() * ratio), qFloor(rect.top() * ratio)),
                 QPoint(qCeil((rect.right() + 1) * ratio) - 1, qCeil((rect.bottom() + 1) * ratio) - 1));
}

QImage drawnAt(QWidget& widget, qreal ratio)
{
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

// The same text drawn plainly in `font`, with room around it: how tall its ink is at `ratio`.
int plainInkHeight(const QFont& font, const QString& text, qreal ratio)
{
    const QFontMetrics metrics(font);
    QImage image((QSizeF(metrics.horizontalAdvance(text) + 40, 3 * metrics.height()) * ratio).toSize(),
                 QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(20, metrics.height() + metrics.ascent()), text);
    }
    const auto [first, last] = inkRows(image, image.rect());
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

struct LineCase {
    const char* what;
    // A face for the editor, set by the page; empty for the page's own font.
    QString editorFamily;
};

// A page builds its form before the form is put in the page's scroll area, as the meeting forms do:
// the field takes the page's font from its new parents and draws its text in it whole. An editor
// given a Latin face of its own draws the Chinese from a fallback face with a taller line: that is
// drawn whole too, in the same field.
TEST(UiFormFieldLine, MixedTextIsDrawnWholeInTheFieldsFontAtEveryScale)
{
    const LineCase cases[] = {
        {"the page's font", QString()},
        {"a Latin face, Chinese from a fallback", QStringLiteral("DejaVu Sans")},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = test::themedWindow(720, 260);
        auto* column = new QVBoxLayout(window.get());
        auto* scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        column->addWidget(scroll);

        auto* form = new QWidget;
        auto* formColumn = new QVBoxLayout(form);
        auto* card = new QFrame(form);
        auto* cardColumn = new QVBoxLayout(card);
        auto* title = new QLineEdit(card);
        const QFont pageFont = appThemeOf(window.get()).font(appThemeOf(window.get()).bodyPixelSize);
        QFont wanted = pageFont;
        if (!c.editorFamily.isEmpty()) {
            wanted = QFont(c.editorFamily);
            wanted.setPixelSize(pageFont.pixelSize());
            title->setFont(wanted);
        }
        title->setText(kMixedTitle);
        auto* field =
            new DecoratedField(title,
                               formFieldDecoration(card, QStringLiteral("留空将在会议结束后由 AI 生成"),
                                                   QStringLiteral("会议标题")),
                               card);
        cardColumn->addWidget(field);
        formColumn->addWidget(card);
        formColumn->addStretch();
        scroll->setWidget(form);
        test::runUntil([&] { return title->isVisible() && title->height() > 0; }, 2000);
        title->setCursorPosition(0);

        EXPECT_EQ(title->font().pixelSize(), wanted.pixelSize());
        EXPECT_EQ(title->font().families(), wanted.families());

        for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
            SCOPED_TRACE(testing::Message() << "device pixel ratio " << ratio);
            const QImage shot = drawnAt(*field, ratio);
            // Where the editor may draw: its own rectangle in the field, which clips its text.
            const QRect editorArea = toDevice(title->geometry(), ratio);
            const auto [first, last] = inkRows(shot, editorArea);
            ASSERT_GE(first, 0) << "the text is drawn";
            EXPECT_GT(first, editorArea.top()) << "the text's top is cut off by the editor's top";
            EXPECT_LT(last, editorArea.bottom()) << "the text's foot is cut off by the editor's bottom";
            // Drawn in the field's font, whole: as tall as the same text drawn plainly in that font.
            const int expected = plainInkHeight(wanted, kMixedTitle, ratio);
            EXPECT_NEAR(last - first + 1, expected, std::max(2.0, ratio * 1.5))
                << "ink rows " << first << "-" << last << " in the editor's " << editorArea.top() << "-"
                << editorArea.bottom();
            // Inside the outline, below the label's band.
            const QRect content =
                toDevice(field->rect().marginsRemoved(field->decoration().contentPadding), ratio);
            EXPECT_GE(first, content.top());
            EXPECT_LE(last, content.bottom());
        }
    }
}
