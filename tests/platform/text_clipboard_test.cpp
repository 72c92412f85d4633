#include "platform/desktop/text_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace norvale::platform;

// The Qt backend puts plain text on the application's clipboard, markup and line breaks included, and
// reports no failure where the clipboard took it.
TEST(TextClipboard, TheQtBackendPutsPlainTextOnTheClipboard)
{
    const QString text = QStringLiteral("<b>回答</b>\n\n——本回答由 AI 生成，仅供参考。");
    EXPECT_NO_THROW(textClipboard().setText(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
}
