/*
 * Plays a feedback upload against the simulated clock and leaves the submitted form in an outbox
 * folder. The constructor lays out a timetable of steps; run performs those that are due and
 * queues itself again until none is left, with the queued task keeping the job alive. Progress
 * messages go to the sink on the way. The last step stores the attachments and the form on disk,
 * posts the outcome and ends the stream.
 */
#include "qs_core/feedback_job.h"

#include "qs_core/core_log.h"
#include "qs_core/core_runtime.h"
#include "qs_core/file_util.h"
#include "qs_core/function_table.h"
#include "qs_core/sim_clock.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace norvale::qs_core {

namespace {

namespace fs = std::filesystem;

// The longest real wait between two looks at the simulated clock, so that a changed time scale
// is followed soon.
constexpr std::int64_t kLongestWaitMs = 50;

// The order and widths of these fields are the message layout, so the reader has to match them.
// The id is preceded by a flag; without an id the message ends after a false flag.
Message feedbackProgress(const std::string& stage, std::uint32_t shot, std::uint32_t count,
                         std::uint64_t sent, std::uint64_t total,
                         const std::optional<std::string>& feedbackId = std::nullopt)
{
    return reply::success([&](platform::WireWriter& w) {
        w.putText(stage);
        w.putU32(shot);
        w.putU32(count);
        w.putU64(sent);
        w.putU64(total);
        w.putBool(feedbackId.has_value());
        if (feedbackId) {
            w.putText(*feedbackId);
        }
    });
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of UTF-8 text are negative and would pass the test for
        // control characters; as unsigned values they are 0x80 or more and are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20) {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The size is measured now instead of being taken from the form. The target must not exist yet,
// and the copy counts only once it is synced to disk and closed without error.
bool copyInto(const fs::path& source, const fs::path& target)
{
    files::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    const auto size = files::regularFileSize(source);
    if (!in || !size) {
        return false;
    }
    files::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    return out && files::copyBytes(in.get(), out.get(), *size) && ::fsync(out.get()) == 0 && out.close();
}

bool writeFile(const fs::path& target, const std::string& text)
{
    files::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    return out &&
           files::writeAll(out.get(),
                           std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) &&
           ::fsync(out.get()) == 0 && out.close();
}

} // namespace

// Gives "FB", the local date and six random characters, such as FB19700102 and six more for a time
// of 86400000 ms in UTC.
std::string newFeedbackId(std::int64_t epochMs)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[48];
    std::snprintf(date, sizeof date, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    std::string id = std::string("FB") + date;
    // Calling this repeatedly is fine: libsodium answers 1 when it is already initialised, and
    // only a negative result is a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    for (int i = 0; i < 6; ++i) {
        // The subtraction leaves out the string's terminator, so the draw is an even one among 36
        // characters.
        id += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    }
    return id;
}

// The screenshot names are those of the copies in the outbox, not the user's paths. Every free
// text goes through jsonString; a missing contact or package becomes null.
std::string feedbackFormJson(const std::string& feedbackId, const FeedbackForm& form,
                             std::int64_t submittedAt, const std::vector<std::string>& screenshotNames,
                             bool hasPackage)
{
    std::string json = "{\"feedbackId\":" + jsonString(feedbackId) +
                       ",\"category\":" + jsonString(form.category) +
                       ",\"content\":" + jsonString(form.content) +
                       ",\"contact\":" + (form.contact ? jsonString(*form.contact) : std::string("null")) +
                       ",\"submittedAt\":" + std::to_string(submittedAt) + ",\"screenshots\":[";
    for (std::size_t i = 0; i < screenshotNames.size(); ++i) {
        json += (i > 0 ? "," : "") + jsonString(screenshotNames[i]);
    }
    json += std::string("],\"diagnostics\":") + (hasPackage ? "\"diagnostics.zip\"" : "null") + "}\n";
    return json;
}

void FeedbackJob::start(CoreRuntime& runtime, std::int64_t sink, FeedbackForm form, fs::path outbox,
                        Options options)
{
    // The job must belong to a shared pointer before run is called, since run uses
    // shared_from_this; that is why the constructor does not start it.
    auto job = std::make_shared<FeedbackJob>(runtime, sink, std::move(form), std::move(outbox), options);
    job->run();
}

FeedbackJob::FeedbackJob(CoreRuntime& runtime, std::int64_t sink, FeedbackForm form, fs::path outbox,
                         Options options)
    : m_runtime(runtime), m_sink(sink), m_form(std::move(form)), m_outbox(std::move(outbox)),
      m_options(options)
{
    std::int64_t at = SimClock::instance().nowMs();
    m_steps.push_back(Step{at, Step::Kind::signing});
    at += kSigningMs;
    for (std::uint32_t shot = 0; shot < m_form.screenshots.size(); ++shot) {
        const std::uint64_t size = m_form.screenshots[shot].sizeBytes;
        // The screenshot's time at the upload rate is split evenly over its steps, with at least
        // 50 ms for each, so a tiny file does not finish all its steps at one moment.
        const auto stepMs = std::max<std::int64_t>(
            50, static_cast<std::int64_t>(size * 1000 / kUploadBytesPerSecond / kStepsPerScreenshot));
        for (int step = 1; step <= kStepsPerScreenshot; ++step) {
            // Multiplying before dividing makes the last step report exactly the full size, with
            // no rounding loss.
            m_steps.push_back(Step{at, Step::Kind::uploading, shot, size * step / kStepsPerScreenshot});
            at += stepMs;
        }
    }
    // Without screenshots this step falls due right after the signing time.
    m_steps.push_back(Step{at, Step::Kind::submitting});
    m_steps.push_back(Step{at + kSubmittingMs, Step::Kind::finish});
}

void FeedbackJob::run()
{
    const std::int64_t now = SimClock::instance().nowMs();
    // All steps that are due run in order, so after a jump of the clock several messages go out in
    // one pass.
    while (m_next < m_steps.size() && m_steps[m_next].at <= now) {
        perform(m_steps[m_next++]);
    }
    // Nothing is queued any more, so the job is freed once the last task that holds it is gone.
    if (m_next >= m_steps.size()) {
        return;
    }
    const double scale = SimClock::instance().scale();
    // Converts simulated time to real time: 1000 ms left at a scale of 10 is 100 real ms, which
    // the clamp below cuts to 50 before the clock is read again. Rounding up avoids waking just
    // short of the step, and the minimum of 1 ms avoids requeuing without a pause.
    const auto wait =
        static_cast<std::int64_t>(std::ceil(static_cast<double>(m_steps[m_next].at - now) / scale));
    m_runtime.postAfter(std::clamp<std::int64_t>(wait, 1, kLongestWaitMs),
                        [job = shared_from_this()] { job->run(); });
}

void FeedbackJob::perform(const Step& step)
{
    const auto count = static_cast<std::uint32_t>(m_form.screenshots.size());
    switch (step.kind) {
    case Step::Kind::signing:
        m_runtime.post(m_sink, feedbackProgress("signing", 0, count, 0, 0));
        break;
    case Step::Kind::uploading:
        // The screenshot index counts from 0 here, while the submitting step reports the count
        // itself in that field.
        m_runtime.post(m_sink, feedbackProgress("uploading", step.shot, count, step.sent,
                                                m_form.screenshots[step.shot].sizeBytes));
        break;
    case Step::Kind::submitting:
        m_runtime.post(m_sink, feedbackProgress("submitting", count, count, 0, 0));
        break;
    case Step::Kind::finish:
        finish();
        break;
    }
}

// Each outcome is followed by the end of the stream. The test option skips deliver altogether, so
// it leaves nothing in the outbox.
void FeedbackJob::finish()
{
    if (m_options.endWithoutCompleted) {
        CoreLog::instance().warn("uploadFeedback ended without completing (test control)");
    } else if (const auto id = deliver()) {
        m_runtime.post(m_sink, feedbackProgress("completed", 0, 0, 0, 0, *id));
        CoreLog::instance().info("uploadFeedback completed: " + std::to_string(m_form.screenshots.size()) +
                                 " screenshots" + (m_form.package ? ", diagnostics" : ""));
    } else {
        m_runtime.post(m_sink, reply::streamError("反馈提交失败：附件未能保存，请重试"));
        CoreLog::instance().warn("uploadFeedback failed: the outbox copy did not complete");
    }
    m_runtime.post(m_sink, reply::endOfStream());
}

// Builds the delivery in a hidden ".part" folder and renames it at the end, so a folder under its
// final name always holds the whole form. An empty result means that some step failed.
std::optional<std::string> FeedbackJob::deliver()
{
    const std::int64_t now = SimClock::instance().epochMs();
    const std::string id = newFeedbackId(now);
    const fs::path partial = m_outbox / ("." + id + ".part");
    const fs::path done = m_outbox / id;
    std::error_code ec;
    // From here on each step runs only if the ones before it succeeded. The copy-failure option is
    // tested first, so it fails before any folder is made.
    bool ok = !m_options.copyFails && files::makePrivateFolder(m_outbox) &&
              files::makePrivateFolder(partial) && !fs::exists(done, ec);
    std::vector<std::string> names;
    for (std::size_t i = 0; ok && i < m_form.screenshots.size(); ++i) {
        const auto& shot = m_form.screenshots[i];
        // Numbered names (screenshot-1.png, screenshot-2.jpg) keep two screenshots with the same
        // file name from colliding.
        names.push_back("screenshot-" + std::to_string(i + 1) + "." + shot.extension);
        ok = copyInto(shot.path, partial / names.back());
    }
    if (ok && m_form.package) {
        ok = copyInto(*m_form.package, partial / "diagnostics.zip");
    }
    // The form is written after the attachments and the folder is synced before the rename;
    // renaming earlier could expose a delivery whose entries are not yet on disk.
    ok = ok &&
         writeFile(partial / "form.json",
                   feedbackFormJson(id, m_form, now, names, m_form.package.has_value())) &&
         files::syncFolder(partial) && ::rename(partial.c_str(), done.c_str()) == 0;
    if (!ok) {
        fs::remove_all(partial, ec);
        return std::nullopt;
    }
    // The rename changes an entry of the outbox itself, so that folder needs a sync of its own for
    // the new name to last through a crash.
    files::syncFolder(m_outbox);
    return id;
}

} // namespace norvale::qs_core
