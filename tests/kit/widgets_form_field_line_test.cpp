// A decorated single-line field's text as drawn: mixed Chinese and Latin text in the field's own font,
// its whole line (the faces it is drawn from, a fallback one among them) inside the field, at every
// display scale.
#include "kit/app_theme.h"
#include "kit/widgets/form_field_decoration.h"
#include "support/drawn.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QFrame>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;

namespace {

const QString kMixedTitle = QStringLiteral("季度规划评审会 欧阳娜娜·阿卜杜拉 gyp Ág 144");

struct LineCase {
    const char* what;
    // A face for the editor, set by the page; empty for the page's own font.
    QString editorFamily;
};

} // namespace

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

        test::expectLineDrawnWhole(*field, *title, wanted, kMixedTitle);
        // Inside the outline, the line where the padding puts it.
        const QRect content = field->rect().marginsRemoved(field->decoration().contentPadding);
        const QFontMetrics metrics(title->font());
        const int lineTop = title->geometry().center().y() - metrics.height() / 2;
        EXPECT_GE(lineTop, content.top());
        EXPECT_LE(lineTop + metrics.height(), content.bottom() + 1);
    }
}
