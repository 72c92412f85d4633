#pragma once

// Every record that reaches the logger's console while alive, read back through level and tag
// filters:
//
//     test::LogCapture log;                               // a fresh logger, its console recorded
//     ...                                                 // run what logs
//     EXPECT_EQ(log.lines({.level = QsLogLevel::warn}),   // "tag: message" of the warnings
//               QStringList{"app_dialog: confirm dialog dropped: no context, title=删除会议"});
//     EXPECT_EQ(log.messages({.tag = "external"}), ...);  // the messages of one tag
//     EXPECT_TRUE(log.records({.atLeast = QsLogLevel::warn}).empty());
//
// It starts the logger afresh, as a new process would, with the given file operations (by default
// the real ones: the log file stays off in test mode) and puts the default logger back when it
// goes. Records may arrive from any thread.

#include "core/log/logger.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace norvale::test {

// Which records to read; an empty filter takes them all.
struct LogFilter {
    std::optional<QString> tag = std::nullopt;              // only this tag
    std::optional<core::QsLogLevel> level = std::nullopt;   // only this level
    std::optional<core::QsLogLevel> atLeast = std::nullopt; // only this level or a more severe one
};

class LogCapture {
public:
    explicit LogCapture(core::LogFileOps ops = core::defaultLogFileOps());
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The records that pass `filter`, in the order they arrived.
    std::vector<core::ConsoleRecord> records(const LogFilter& filter = {}) const;
    // Their messages alone.
    QStringList messages(const LogFilter& filter = {}) const;
    // Each as "tag: message", with " | error" after it when the record has one.
    QStringList lines(const LogFilter& filter = {}) const;
    bool isEmpty() const;
    // Forgets what was recorded so far.
    void clear();

    // A record's line as lines() gives it.
    static QString lineOf(const core::ConsoleRecord& record);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace norvale::test
