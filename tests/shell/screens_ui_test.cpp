// Renders the UI kit to PNGs under <build>/screens so a person can look at it: every shared widget,
// the snack bar of each kind and the confirmation dialog in its forms.
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/confirm_dialog.h"
#include "kit/widgets/ai_generated_badge.h"
#include "kit/widgets/app_logo.h"
#include "kit/widgets/elapsed_time_text.h"
#include "kit/widgets/empty_state_view.h"
#include "kit/widgets/error_view.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/hover_builder.h"
#include "kit/widgets/markdown_view.h"
#include "kit/widgets/terms_editor.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::kit;

namespace {

// A themed window holding `content` with some margin.
std::unique_ptr<QWidget> windowWith(QWidget* content, int width, int height)
{
    auto window = test::themedWindow(width, height);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(24, 24, 24, 24);
    // The window becomes the parent and so the owner of the content. Callers create it with `new`
    // and leave its deletion to the returned pointer.
    content->setParent(window.get());
    layout->addWidget(content);
    window->setAutoFillBackground(true);
    // Lets the layout and paint events run, so a caller can set focus, hover a row or take the
    // picture right away.
    test::drainEvents();
    return window;
}

// Turns a dialog's task into one without a result, the form that `detach` is given here. The task
// is a value parameter, so it lives in the coroutine's frame for as long as the dialog is waited
// for.
QCoro::Task<> ignoreAnswer(QCoro::Task<std::optional<bool>> task)
{
    co_await std::move(task);
}

} // namespace

TEST(ScreensUi, Logos)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(24);
    for (qreal size : {20.0, 28.0, 32.0, 33.0, 56.0, 128.0}) {
        // Aligned at the bottom, each logo keeps its own size and all of them stand on one line.
        // The stretch after the loop keeps them together at the left.
        layout->addWidget(new AppLogo(size, row), 0, Qt::AlignBottom);
    }
    layout->addStretch(1);
    auto window = windowWith(row, 460, 190);
    test::expectScreenSaved(window.get(), QStringLiteral("ui-logo"));
}

TEST(ScreensUi, BadgeElapsedTimeAndHoverRows)
{
    // Set before the elapsed time is built, so that the widget and the start time given to it use
    // the same standing clock and each run shows the same text.
    platform::ScopedFakeClock clock;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    layout->addWidget(new AiGeneratedBadge(QStringLiteral("postmeeting-ai-badge"), column));

    const AppTheme& theme = appThemeOf(nullptr);
    // The start lies 3,723,000 ms back, which is 3,723 s or 1 h 2 min 3 s. Hours, minutes and
    // seconds all differ, so a swapped part would show in the picture.
    auto* elapsed = new ElapsedTimeText(clock->now().toMSecsSinceEpoch() - 3'723'000, column);
    elapsed->setFont(theme.monoFont(12));
    layout->addWidget(elapsed);

    HoverBuilder* hovered = nullptr;
    for (const QString& label : {QStringLiteral("通用设置（悬停）"), QStringLiteral("录音与数据")}) {
        auto* text = new QLabel(label);
        text->setContentsMargins(12, 8, 12, 8);
        auto* row = new HoverBuilder(
            text, [] {}, 6, std::nullopt, column);
        layout->addWidget(row);
        // Keeps the first row and leaves it unchanged on the second pass, so the picture has a
        // hovered row above a plain one.
        hovered = hovered != nullptr ? hovered : row;
    }
    layout->addStretch(1);
    auto window = windowWith(column, 360, 240);
    test::hoverEnter(hovered);
    // The highlight takes time to build up. The picture waits, for up to 2 seconds, until it is
    // full and does not catch it half way.
    ASSERT_TRUE(test::runUntil([&] { return hovered->highlightLevel() >= 1.0; }, 2000));
    test::expectScreenSaved(window.get(), QStringLiteral("ui-badge-elapsed-hover"));
}

// Puts the fullest and the barest empty state beside the error view. The three have equal stretch
// and share the 912 pixels that the margins leave of the 960.
TEST(ScreensUi, EmptyStatesAndErrorView)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    EmptyStateContent withIcon;
    withIcon.icon = AppIcon::checklist;
    withIcon.title = QStringLiteral("暂无待办");
    withIcon.subtitle = QStringLiteral("会议纪要中的待办事项会自动汇总到这里");
    withIcon.actionLabel = QStringLiteral("开始会议");
    withIcon.onAction = [] {};
    layout->addWidget(new EmptyStateView(withIcon, QStringLiteral("todos-empty"), row), 1);
    // Only the title is set, so this shows how the view looks with no icon, subtitle or action.
    EmptyStateContent titleOnly;
    titleOnly.title = QStringLiteral("暂无会议记录");
    layout->addWidget(new EmptyStateView(titleOnly, QString(), row), 1);
    layout->addWidget(new ErrorView(
                          QStringLiteral("最近会议加载失败"), [] {}, [] {}, row),
                      1);
    auto window = windowWith(row, 960, 320);
    test::expectScreenSaved(window.get(), QStringLiteral("ui-empty-and-error"));
}

TEST(ScreensUi, Markdown)
{
    // The sample mixes plain markdown with the harder input: a leading HTML comment, raw HTML tags
    // inside the text, an image without a description and a table whose number columns align
    // right. Nothing here is asserted beyond the saved picture, so how each part is rendered has
    // to be judged by eye.
    const QString markdown = QStringLiteral(
        "<!-- 由服务生成 -->\n\n"
        "# 产品周会纪要\n\n"
        "本周讨论了 **发布计划** 与 *风险*，详见 [项目主页](https://example.com/project)。行内代码 `npm run "
        "build`。\n\n"
        "## 待办\n\n"
        "- [x] 张三：整理需求文档\n"
        "- [ ] 李四：确认上线时间\n"
        "- 王五：同步 <b>运营</b> 团队\n\n"
        "### 数据\n\n"
        "| 指标 | 本周 | 上周 |\n|---|---:|---:|\n| 日活 | 1,204 | 1,150 |\n| 留存 | 41% | 39% |\n\n"
        "> 注意：以下内容来自外部资料，仅供参考。\n\n"
        "```\nconst answer = 42;\nconsole.log(answer);\n```\n\n"
        "![架构图](https://example.com/arch.png)\n\n"
        "![](https://example.com/empty-alt.png) <img src=\"https://tracker.example.com/p.gif\"> 原样显示的 "
        "HTML\n\n"
        "1. 第一项\n2. 第二项\n");
    auto* scroll = new QScrollArea;
    // Lets the view take the width of the scroll area, so paragraphs wrap to it and only the
    // height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new MarkdownView(markdown));
    auto window = windowWith(scroll, 720, 900);
    test::drainEvents();
    test::expectScreenSaved(window.get(), QStringLiteral("ui-markdown"));
}

// Shows two editors in one column, a short list with edited input and a long one left as it was
// built.
TEST(ScreensUi, TermsEditor)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(32);
    auto* few = new TermsEditor(
        {QStringLiteral("张总"), QStringLiteral("AI"), QStringLiteral("KPI"), QStringLiteral("OKR"),
         QStringLiteral("SaaS"), QStringLiteral("增长黑客")},
        [](QStringList) {}, QStringLiteral("bg-terms"), column);
    layout->addWidget(few);
    QStringList many;
    // Sixty entries, 术语1 to 术语60, against the six of the editor above.
    for (int i = 1; i <= 60; ++i) {
        many << QStringLiteral("术语%1").arg(i);
    }
    auto* full = new TermsEditor(
        many, [](QStringList) {}, QStringLiteral("settings-work-terms"), column);
    layout->addWidget(full);
    layout->addStretch(1);
    auto window = windowWith(column, 640, 640);
    // The typed text joins two terms with a full-width comma: the first is already in the list,
    // the second is new. One commit thus meets both a duplicate and a fresh term.
    few->input()->setText(QStringLiteral("增长黑客，区块链技术应用"));
    few->commitTerms();
    // Focus goes to the input after the commit, so the picture shows the field in its focused
    // look.
    few->input()->setFocus();
    test::drainEvents();
    test::expectScreenSaved(window.get(), QStringLiteral("ui-terms-editor"));
}

TEST(ScreensUi, FormFields)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    auto* title = new QLineEdit;
    title->setFont(appThemeOf(nullptr).font(15));
    layout->addWidget(
        new DecoratedField(title,
                           formFieldDecoration(column, QStringLiteral("留空将在会议结束后由 AI 生成"),
                                               QStringLiteral("会议标题")),
                           column));
    auto* agenda = new QPlainTextEdit;
    agenda->setFont(appThemeOf(nullptr).font(15));
    agenda->setPlainText(QStringLiteral("1. 回顾上周目标\n2. 讨论发布计划"));
    // A plain text edit would otherwise take the height left in the column. 72 pixels hold it to
    // the size of a short form field.
    agenda->setFixedHeight(72);
    layout->addWidget(
        new DecoratedField(agenda,
                           formFieldDecoration(column, QStringLiteral("粘贴议程或要点，帮助 AI 理解会议背景"),
                                               QStringLiteral("会议议程")),
                           column));
    layout->addStretch(1);
    auto window = windowWith(column, 520, 260);
    // Only the title gets the focus and it has no text, while the agenda is filled and unfocused,
    // so one picture shows both states of the decoration.
    title->setFocus();
    test::drainEvents();
    test::expectScreenSaved(window.get(), QStringLiteral("ui-form-fields"));
}

TEST(ScreensUi, SnackBarsOfEachKind)
{
    // Snack bars leave after a time on this clock. Nothing advances it here, so a bar cannot run
    // out before its picture is taken.
    platform::ScopedFakeClock clock;
    struct Case {
        const char* name;
        AppSnackBarType type;
        QString message;
        // This and the next flag pick which action slot of the options is filled. No row sets
        // both, so each slot is seen alone, and the info row shows a bar without an action.
        bool inlineAction;
        bool snackAction;
    };
    const Case cases[] = {
        {"ui-snackbar-info", AppSnackBarType::info, QStringLiteral("已复制分享链接"), false, false},
        {"ui-snackbar-success", AppSnackBarType::success, QStringLiteral("导出成功：产品周会纪要.docx"), true,
         false},
        {"ui-snackbar-error", AppSnackBarType::error,
         QStringLiteral("网络连接失败，请检查网络设置后重试。如果问题持续存在，请反馈问题。"), false, true},
    };
    for (const auto& c : cases) {
        // A window for each case, so a bar that is still up does not get into the next picture.
        auto window = test::themedWindow(1024, 240);
        window->setAutoFillBackground(true);
        SnackBarOptions options;
        options.type = c.type;
        if (c.inlineAction) {
            options.inlineAction = SnackBarAction{QStringLiteral("打开文件夹"), [] {}};
        }
        if (c.snackAction) {
            options.snackAction = SnackBarAction{QStringLiteral("重试"), [] {}};
        }
        showAppSnackBar(window.get(), c.message, options);
        test::drainEvents();
        test::expectScreenSaved(window.get(), QString::fromLatin1(c.name));
    }
    auto narrow = test::themedWindow(420, 200);
    narrow->setAutoFillBackground(true);
    // Uses the short call for errors in place of the options, in a window 420 wide that leaves the
    // bar little room.
    showAppError(narrow.get(), QStringLiteral("保存失败，请重试"));
    test::drainEvents();
    test::expectScreenSaved(narrow.get(), QStringLiteral("ui-snackbar-narrow"));
}

// Each dialog is opened over a small page, pictured while it waits for an answer, and taken down
// with its window.
TEST(ScreensUi, ConfirmDialogs)
{
    struct Case {
        const char* name;
        QString title;
        QString content;
        QString confirm;
        ConfirmDialogOptions options;
    };
    // Three sets of options: the defaults, one with a third button under its own key, and one
    // marked destructive. The last is used again for the long text at the end.
    ConfirmDialogOptions plain;
    ConfirmDialogOptions three;
    three.thirdLabel = QStringLiteral("仍要退出");
    three.thirdKey = QStringLiteral("close-protect-exit");
    ConfirmDialogOptions destructive;
    destructive.destructive = true;
    std::vector<Case> cases;
    cases.push_back({"ui-dialog-confirm", QStringLiteral("导出诊断包"),
                     QStringLiteral("将打包以下内容保存为 zip：\n• 运行日志\n• "
                                    "版本与系统基本信息\n\n不含音频、转写文本、会议数据库与账号信息。"),
                     QStringLiteral("导出"), plain});
    cases.push_back({"ui-dialog-third", QStringLiteral("会议进行中"),
                     QStringLiteral("会议将继续在后台进行，可随时从系统托盘恢复窗口。确定要退出吗？"),
                     QStringLiteral("隐藏到托盘"), three});
    // The text carries a bold tag around the meeting's name, so the picture shows what the dialog
    // makes of markup in its content.
    cases.push_back(
        {"ui-dialog-destructive", QStringLiteral("删除会议"),
         QStringLiteral("确定删除会议「<b>产品周会</b>」？录音、转写和纪要将永久删除，不可恢复。"),
         QStringLiteral("删除"), destructive});
    for (auto& c : cases) {
        auto window = test::themedWindow(1024, 600);
        window->setAutoFillBackground(true);
        // Gives the dialog some page content to lie over. It is placed by hand, as this window has
        // no layout.
        auto* page = new QLabel(QStringLiteral("页面内容"), window.get());
        page->setGeometry(40, 40, 300, 40);
        page->show();
        // The dialog's task ends with an answer, and none is given here. Detached, it lets the
        // test go on to the picture while the dialog is open.
        platform::detach(
            QStringLiteral("screens"),
            ignoreAnswer(showConfirmDialog(window.get(), c.confirm, c.content, c.title, c.options)));
        test::drainEvents();
        test::expectScreenSaved(window.get(), QString::fromLatin1(c.name));
        // Takes the window down with the dialog still unanswered. The drain then runs what this
        // left in the queue before the next window is made.
        window.reset();
        test::drainEvents();
    }
    auto small = test::themedWindow(520, 320);
    small->setAutoFillBackground(true);
    QString longText;
    // The sentence has 25 characters, so 30 rounds give 750 of them in a window of 520 by 320: the
    // picture shows how the dialog copes with more text than it has room for.
    for (int i = 0; i < 30; ++i) {
        longText += QStringLiteral("正在进行的会议将被强制结束，转写与纪要可能不完整。");
    }
    platform::detach(QStringLiteral("screens"),
                     ignoreAnswer(showConfirmDialog(small.get(), QStringLiteral("强制退出"), longText,
                                                    QStringLiteral("强制退出"), destructive)));
    test::drainEvents();
    test::expectScreenSaved(small.get(), QStringLiteral("ui-dialog-long"));
    // Released here and not at the end of the scope, so the events that follow from closing the
    // dialog still run inside this test.
    small.reset();
    test::drainEvents();
}
