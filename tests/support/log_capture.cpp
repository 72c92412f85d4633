/*
 * Records what the logger sends to its console and reads it back, filtered, as records, messages
 * or lines. The constructor hands the logger a writer that appends to a shared, mutex-guarded
 * list, and the destructor resets the logger. Reads copy the matching records out under the lock,
 * so the text is put together after it is released.
 */
#include "support/log_capture.h"

#include <mutex>

namespace norvale::test {

// Shared with the logger's console writer, which may still run on another thread while the capture
// goes away.
struct LogCapture::Shared {
    mutable std::mutex mutex;
    std::vector<core::ConsoleRecord> records;
};

namespace {

// The conditions that are set must all hold; an unset one lets every record pass.
bool passes(const core::ConsoleRecord& record, const LogFilter& filter)
{
    if (filter.tag && record.tag != *filter.tag) {
        return false;
    }
    if (filter.level && record.level != core::consoleLevelOf(*filter.level)) {
        return false;
    }
    // Severity grows with the console level, so a minimum of warn also takes errors.
    return !filter.atLeast || record.level >= core::consoleLevelOf(*filter.atLeast);
}

} // namespace

LogCapture::LogCapture(core::LogFileOps ops) : m_shared(std::make_shared<Shared>())
{
    // The writer holds its own reference to the list, so a record arriving during destruction
    // still has somewhere to go.
    core::resetLogger(std::move(ops), [shared = m_shared](const core::ConsoleRecord& record) {
        std::lock_guard lock(shared->mutex);
        shared->records.push_back(record);
    });
}

LogCapture::~LogCapture()
{
    core::resetLogger();
}

std::vector<core::ConsoleRecord> LogCapture::records(const LogFilter& filter) const
{
    std::lock_guard lock(m_shared->mutex);
    std::vector<core::ConsoleRecord> found;
    for (const core::ConsoleRecord& record : m_shared->records) {
        if (passes(record, filter)) {
            found.push_back(record);
        }
    }
    return found;
}

QStringList LogCapture::messages(const LogFilter& filter) const
{
    QStringList found;
    for (const core::ConsoleRecord& record : records(filter)) {
        found << record.message;
    }
    return found;
}

QStringList LogCapture::lines(const LogFilter& filter) const
{
    QStringList found;
    for (const core::ConsoleRecord& record : records(filter)) {
        found << lineOf(record);
    }
    return found;
}

bool LogCapture::isEmpty() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->records.empty();
}

void LogCapture::clear()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->records.clear();
}

QString LogCapture::lineOf(const core::ConsoleRecord& record)
{
    // Tag "net", message "failed" and error "timeout" give "net: failed | timeout".
    QString line = record.tag + QStringLiteral(": ") + record.message;
    if (record.error) {
        line += QStringLiteral(" | ") + *record.error;
    }
    return line;
}

} // namespace norvale::test
