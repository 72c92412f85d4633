#pragma once

// The simulated feedback upload: "signing", each screenshot "uploading" in a few steps, "submitting",
// then the form and every file copied into the outbox folder `feedback-outbox/<feedbackId>/` and
// "completed" with the receipt id, all paced on the simulated clock. Nothing leaves the machine.
// The job keeps itself alive through the core thread's timers; core thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

class CoreRuntime;

struct FeedbackForm {
    struct Screenshot {
        std::filesystem::path path;
        std::uint64_t sizeBytes = 0;
        std::string extension; // lower case
    };
    std::string category;
    std::string content;
    std::optional<std::string> contact;
    std::optional<std::filesystem::path> package;
    std::vector<Screenshot> screenshots;
};

class FeedbackJob : public std::enable_shared_from_this<FeedbackJob> {
public:
    static constexpr std::int64_t kSigningMs = 400;
    static constexpr std::int64_t kSubmittingMs = 600;
    static constexpr int kStepsPerScreenshot = 4;
    static constexpr std::uint64_t kUploadBytesPerSecond = 2ULL * 1024 * 1024;

    struct Options {
        bool endWithoutCompleted = false;
        bool copyFails = false;
    };

    // Starts the upload of `form` on the stream `sink`; the outbox is `outbox`.
    static void start(CoreRuntime& runtime, std::int64_t sink, FeedbackForm form,
                      std::filesystem::path outbox, Options options);

    FeedbackJob(CoreRuntime& runtime, std::int64_t sink, FeedbackForm form, std::filesystem::path outbox,
                Options options);

private:
    struct Step {
        std::int64_t at; // simulated ms
        enum class Kind { signing, uploading, submitting, finish } kind;
        std::uint32_t shot = 0;
        std::uint64_t sent = 0;
    };

    void run();
    void perform(const Step& step);
    void finish();
    // Copies the form and its files into the outbox; the receipt id, or nothing when that failed.
    std::optional<std::string> deliver();

    CoreRuntime& m_runtime;
    std::int64_t m_sink;
    FeedbackForm m_form;
    std::filesystem::path m_outbox;
    Options m_options;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};

// "FB" + the local date (yyyyMMdd) + six random capital letters and digits.
std::string newFeedbackId(std::int64_t epochMs);

// The form as the outbox keeps it (form.json, members in a fixed order).
std::string feedbackFormJson(const std::string& feedbackId, const FeedbackForm& form,
                             std::int64_t submittedAt, const std::vector<std::string>& screenshotNames,
                             bool hasPackage);

} // namespace norvale::qs_core
