// The common-terms editor where users meet it, the onboarding terms step and the general settings,
// through the application's router at the window's smallest and default sizes: the input keeps one
// line with its hint whole on it, and after each term typed and entered every chip shows whole in
// the chips area, which its card and the page's scroll view hold whole too.
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/terms_editor.h"
#include "support/page_feedback.h"
#include "support/routes_test_support.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariantAnimation>

#include <sstream>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;

namespace terms_editor_homes_test {

std::string describe(const QRect& r)
{
    std::ostringstream out;
    out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return out.str();
}

// What is wrong with the empty input's hint, or nothing: the field is one line high (as high as
// with a term typed), and the hint shows whole on that line: drawn by the field in a size that fits
// (12 px at least, to be read), or else as QLineEdit's placeholder, which it shortens with an
// ellipsis to its contents less 2 pixels a side.
std::string hintFault(QLineEdit* input)
{
    auto* field = qobject_cast<kit::DecoratedField*>(input->parentWidget());
    std::ostringstream out;
    if (field != nullptr && field->wrappedHint() != nullptr) {
        out << "the hint wraps in a label of its own; ";
    }
    if (field != nullptr) {
        const QMargins m = field->layout()->contentsMargins();
        // The input is as high as its line, or as its least height where it reaches into the padding.
        const int oneLine =
            std::max(input->sizeHint().height(), input->minimumHeight()) + m.top() + m.bottom();
        if (field->height() > oneLine) {
            out << "the field is " << field->height() << " px high for a line of " << oneLine << " px; ";
        }
    }
    const QString hint = input->placeholderText();
    if (field != nullptr && !field->shrunkHintArea().isEmpty()) {
        const QFont font = field->shownHintFont();
        const int needed = QFontMetrics(font).horizontalAdvance(hint);
        const int room = field->shrunkHintArea().width();
        if (needed > room) {
            out << "the hint needs " << needed << " px at " << font.pixelSize() << " px, the field shows "
                << room;
        }
        if (font.pixelSize() < 12) {
            out << "the hint is drawn at " << font.pixelSize() << " px";
        }
        if (input->palette().color(QPalette::PlaceholderText).alpha() != 0) {
            out << "the input draws its placeholder over the hint";
        }
        return out.str();
    }
    QStyleOptionFrame option;
    option.initFrom(input);
    option.rect = input->rect();
    option.lineWidth = input->hasFrame() ? input->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QRect contents = input->style()->subElementRect(QStyle::SE_LineEditContents, &option, input);
    const int room = contents.marginsRemoved(input->textMargins()).width() - 4;
    const int needed = QFontMetrics(input->font()).horizontalAdvance(hint);
    if (needed > room) {
        out << "the hint needs " << needed << " px, the input shows " << room;
    }
    return out.str();
}

// The chips the editor shows (the ones it replaced go later, hidden).
QList<QWidget*> shownChips(QWidget* editor)
{
    QList<QWidget*> chips;
    auto* area = findByKey<QScrollArea>(editor, QStringLiteral("terms-chips"));
    if (area == nullptr) {
        return chips;
    }
    for (QWidget* chip : area->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (chip->objectName().startsWith(QStringLiteral("terms-chip-")) && chip->isVisibleTo(editor)) {
            chips << chip;
        }
    }
    return chips;
}

// What a user would find cut off in the editor's chips, or nothing: every chip inside the chips
// area's view, the area inside its editor, the editor inside its card and so on up to the page's
// scroll content, and the area ending above the counter below it.
std::string chipsCut(QWidget* editor)
{
    auto* area = findByKey<QScrollArea>(editor, QStringLiteral("terms-chips"));
    if (area == nullptr || !area->isVisibleTo(editor)) {
        return "no chips area shown";
    }
    QWidget* view = area->viewport();
    for (QWidget* chip : shownChips(editor)) {
        const QRect inView(chip->mapTo(view, QPoint(0, 0)), chip->size());
        if (!view->rect().contains(inView)) {
            return chip->objectName().toStdString() + " at " + describe(inView) + " outside the chips view " +
                   describe(view->rect());
        }
    }
    for (QWidget* w = area; w->parentWidget() != nullptr; w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        if (qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) != nullptr) {
            break; // the scroll content of the page: taller than its view is what scrolling is for
        }
        if (!parent->rect().contains(w->geometry())) {
            return w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() + " at " +
                   describe(w->geometry()) + " outside its parent " + parent->metaObject()->className() +
                   " " + parent->objectName().toStdString() + " " + describe(parent->rect());
        }
    }
    auto* counter = findByKey(editor, QStringLiteral("terms-counter"));
    const int areaBottom = area->mapTo(editor, QPoint(0, area->height())).y();
    const int counterTop = counter->mapTo(editor, QPoint(0, 0)).y();
    if (areaBottom > counterTop) {
        std::ostringstream out;
        out << "the chips area ends at " << areaBottom << ", under the counter at " << counterTop;
        return out.str();
    }
    return {};
}

// How many rows the shown chips take.
int chipRows(QWidget* editor)
{
    QSet<int> tops;
    for (QWidget* chip : shownChips(editor)) {
        tops.insert(chip->y());
    }
    return static_cast<int>(tops.size());
}

// Lets the editor's new chips and their area settle: the chips shown, each layout's request handled
// in turn from the chips up to the page (one level a round of the event loop), the area's height
// animation ended, and the layouts its last step set off.
void settle(kit::TermsEditor* editor)
{
    constexpr int kLayoutLevels = 30;
    drainEvents(kLayoutLevels);
    auto* growing = editor->findChild<QVariantAnimation*>();
    ASSERT_TRUE(runUntil([&] { return growing->state() == QAbstractAnimation::Stopped; }));
    drainEvents(kLayoutLevels);
}

// Types `term` into the input key by key and enters it.
void enterTerm(QLineEdit* input, const QString& term)
{
    input->setFocus();
    for (const QChar ch : term) {
        pressKey(input, Qt::Key_unknown, QString(ch));
    }
    pressKey(input, Qt::Key_Return);
}

struct Home {
    const char* name;
    bool onboarded; // not yet: the router opens the terms step of a signed-in user with the consent
    QString location;
    QString inputKey;
};

struct WindowSize {
    int width;
    int height;
};

TEST(TermsEditorHomes, TheOneLineHintAndEveryChipShowAsTermsAreEntered)
{
    const Home homes[] = {
        {"onboarding", false, QString(), QStringLiteral("bg-terms")},
        {"settings", true, QStringLiteral("/settings/general"), QStringLiteral("settings-work-terms-input")},
    };
    const WindowSize sizes[] = {{1024, 600}, {1440, 800}};
    const QStringList terms = {QStringLiteral("张总"),   QStringLiteral("AI"),     QStringLiteral("KPI"),
                               QStringLiteral("项目甲"), QStringLiteral("行业词"), QStringLiteral("OKR"),
                               QStringLiteral("缩写"),   QStringLiteral("增长"),   QStringLiteral("SaaS"),
                               QStringLiteral("区块链"), QStringLiteral("王经理"), QStringLiteral("ROI"),
                               QStringLiteral("季度会"), QStringLiteral("周报"),   QStringLiteral("DAU"),
                               QStringLiteral("北区"),   QStringLiteral("华东"),   QStringLiteral("GMV"),
                               QStringLiteral("预算表"), QStringLiteral("排期")};
    for (const Home& home : homes) {
        for (const WindowSize& size : sizes) {
            const QString where = QStringLiteral("%1-%2x%3").arg(home.name).arg(size.width).arg(size.height);
            SCOPED_TRACE(where.toStdString());
            AppRouterRig rig;
            rig.port->on(&ApiPort::configGet).handle([](const QString& key) -> std::optional<QString> {
                return key == QLatin1String("consent_version") ? std::optional(QStringLiteral("1.9"))
                                                               : std::nullopt;
            });
            rig.setFlags(true, home.onboarded, true);
            rig.start(size.width, size.height);
            if (!home.location.isEmpty()) {
                rig.router->go(home.location);
            }
            ASSERT_TRUE(runUntil([&] { return rig.shows(home.inputKey); }));
            auto* input = rig.find<QLineEdit>(home.inputKey);
            kit::TermsEditor* editor = nullptr;
            for (QWidget* w = input; w != nullptr && editor == nullptr; w = w->parentWidget()) {
                editor = qobject_cast<kit::TermsEditor*>(w);
            }
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(hintFault(input), "");
            expectScreenSaved(rig.window.get(), QStringLiteral("terms-") + where + QStringLiteral("-hint"));

            // One row at first, then terms until they wrap to a second row; whole after each.
            int entered = 0;
            while (entered < terms.size() && (entered < 2 || chipRows(editor) < 2)) {
                const QString term = terms.at(entered++);
                SCOPED_TRACE(term.toStdString());
                enterTerm(input, term);
                ASSERT_NE(rig.find(QStringLiteral("terms-chip-") + term), nullptr);
                settle(editor);
                EXPECT_EQ(shownChips(editor).size(), entered);
                EXPECT_EQ(chipsCut(editor), "");
            }
            EXPECT_EQ(chipRows(editor), 2);
            for (QWidget* w = editor->parentWidget(); w != nullptr; w = w->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                    scroll->ensureWidgetVisible(editor, 0, 0);
                    break;
                }
            }
            (void)takeSnackBars(rig.window.get()); // the settings' "saved" notes, over the chips
            drainEvents();
            expectScreenSaved(rig.window.get(), QStringLiteral("terms-") + where);
        }
    }
}

} // namespace terms_editor_homes_test
