#pragma once

// What a page told the user and the usage events it sent, read the way the page tests compare
// them. Each read takes what it returns: the next read starts afresh.
//
//     EXPECT_EQ(test::takeSnackBars(window), QStringList{"已保存"});
//     EXPECT_EQ(test::takeUsageEvents(core.calls), QStringList{"meeting_renamed, []"});

#include <QStringList>

class QWidget;

namespace norvale::test {

enum class SnackBarText {
    message,        // "已保存"
    kindAndMessage, // "success: 已保存" (info, success, error)
};

// The snack bars shown on `window` so far, oldest first; each is closed once read.
QStringList takeSnackBars(QWidget* window, SnackBarText text = SnackBarText::message);

enum class UsageEventText {
    nameAndProps,    // "meeting_renamed, []"
    nameAndAnyProps, // "meeting_renamed", or "import_started, [source=file]" when it has properties
};

// The usage events among the recorded direct calls (a FakeDirectCore's `calls`), in order; every
// recorded call is forgotten.
QStringList takeUsageEvents(QStringList& calls, UsageEventText text = UsageEventText::nameAndProps);

} // namespace norvale::test
