// The feedback upload (90): the form is checked at once; a form that cannot be sent is told on the
// stream (the app does not await the set-up reply). A sound one starts the simulated upload.
#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/core_runtime.h"
#include "qs_core/data_care_functions.h"
#include "qs_core/data_care_hooks.h"
#include "qs_core/feedback_job.h"
#include "qs_core/file_util.h"
#include "qs_core/function_table.h"
#include "qs_core/material_file.h"
#include "qs_core/restore_staging.h"
#include "qs_core/wire_args.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace norvale::qs_core {

namespace {

namespace fs = std::filesystem;
using core::CoreFunctionId;

// The refusal texts in checkedForm spell these limits out as numbers, so both have to change
// together.
constexpr std::size_t kMaxContentCodePoints = 2000;
constexpr std::size_t kMaxContactCodePoints = 254;
constexpr std::size_t kMaxScreenshots = 4;
constexpr std::uint64_t kMaxScreenshotBytes = 5ULL * 1024 * 1024;
constexpr std::array<const char*, 4> kCategories = {"bug", "ux", "feature", "other"};
constexpr std::array<const char*, 4> kScreenshotTypes = {"png", "jpg", "jpeg", "webp"};

// A form that cannot be sent, with the reason for people.
class FormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Counts the bytes that do not continue a UTF-8 sequence (those not of the form 10xxxxxx). A
// Chinese character of three bytes followed by "a" is four bytes but counts as 2.
std::size_t codePoints(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Looks only at the first four bytes: a local file header starts an ordinary archive, and the end
// record starts an empty one. A file shorter than four bytes cannot be read in full and is
// refused.
bool isZip(const fs::path& path)
{
    files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<std::uint8_t, 4> magic{};
    return fd && files::readExact(fd.get(), magic) &&
           (std::memcmp(magic.data(), "PK\x03\x04", 4) == 0 ||
            std::memcmp(magic.data(), "PK\x05\x06", 4) == 0);
}

// The checks run in a fixed order and the first that fails throws, so a form with several faults
// is told only the first. The texts are moved into the form only after their own checks.
FeedbackForm checkedForm(std::string category, std::string content, std::optional<std::string> contact,
                         const std::optional<std::string>& package,
                         const std::vector<std::string>& screenshots)
{
    if (std::find(kCategories.begin(), kCategories.end(), category) == kCategories.end()) {
        throw FormError("请选择问题分类");
    }
    const std::size_t length = codePoints(content);
    if (length < 1 || length > kMaxContentCodePoints) {
        throw FormError("问题描述需为 1 到 2000 个字");
    }
    if (contact && codePoints(*contact) > kMaxContactCodePoints) {
        throw FormError("联系方式不能超过 254 个字");
    }
    if (screenshots.size() > kMaxScreenshots) {
        throw FormError("最多添加 4 张截图");
    }
    FeedbackForm form;
    form.category = std::move(category);
    form.content = std::move(content);
    form.contact = std::move(contact);
    for (const std::string& name : screenshots) {
        const fs::path path = files::pathFromUtf8(name);
        // No size means that the path is not a readable regular file. The size found here also
        // sets the pace and totals of the simulated upload.
        const auto size = files::regularFileSize(path);
        if (!size) {
            throw FormError("截图文件不存在或无法读取");
        }
        // The type is judged by the name alone, and the extension is kept because the outbox copy
        // is named with it.
        const std::string extension = extensionOf(name);
        if (std::find(kScreenshotTypes.begin(), kScreenshotTypes.end(), extension) ==
            kScreenshotTypes.end()) {
            throw FormError("仅支持 png/jpg/jpeg/webp 格式的截图");
        }
        // Exactly 5 MiB (5242880 bytes) still passes; one byte more is refused.
        if (*size > kMaxScreenshotBytes) {
            throw FormError("截图超过 5MB，无法上传");
        }
        form.screenshots.push_back(FeedbackForm::Screenshot{path, *size, extension});
    }
    if (package) {
        const fs::path path = files::pathFromUtf8(*package);
        if (!files::regularFileSize(path) || !isZip(path)) {
            throw FormError("诊断包不是有效的 zip 文件");
        }
        form.package = path;
    }
    return form;
}

// Each read takes the next value from the call's arguments, so these lines must keep the order in
// which the caller wrote them. Everything bound for the stream is queued in afterReply, which puts
// it behind the reply to the call.
std::optional<Message> uploadFeedback(CallContext& call)
{
    std::string category = wire::text(call.args);
    std::string content = wire::text(call.args);
    auto contact = wire::optionalText(call.args);
    const auto package = wire::optionalText(call.args);
    const std::vector<std::string> screenshots = wire::texts(call.args);
    const std::int64_t sink = wire::sinkPort(call.args);
    // The summary is built before the texts are moved away. It names the category only if it is a
    // known one, and gives just counts and yes or no for the rest, so what the user typed stays
    // out of it.
    call.summary = "category=" +
                   (std::find(kCategories.begin(), kCategories.end(), category) == kCategories.end()
                        ? std::string("(invalid)")
                        : category) +
                   " screenshots=" + std::to_string(screenshots.size()) +
                   " diagnostics=" + (package ? "yes" : "no") + " contact=" + (contact ? "yes" : "no") +
                   " sink=" + std::to_string(sink);
    CoreRuntime& runtime = call.runtime;
    const fs::path outbox = restore_staging::dataRootOf(*call.api).parent_path() / "feedback-outbox";
    try {
        // The form is checked before the hooks are taken: a refused form throws first and leaves
        // an armed hook for the next form that is sound.
        FeedbackForm form =
            checkedForm(std::move(category), std::move(content), std::move(contact), package, screenshots);
        DataCareHooks& hooks = dataCareHooks();
        const FeedbackJob::Options options{DataCareHooks::take(hooks.feedbackIncomplete),
                                           DataCareHooks::take(hooks.feedbackCopyFails)};
        // The queued task holds the form through a shared pointer, so copying the task does not
        // copy the form. Running it moves the form out, so it may run only once.
        auto shared = std::make_shared<FeedbackForm>(std::move(form));
        call.afterReply.emplace_back([&runtime, sink, shared, outbox, options] {
            FeedbackJob::start(runtime, sink, std::move(*shared), outbox, options);
        });
    } catch (const FormError& refusal) {
        // The text is copied because the exception is gone by the time the queued task runs.
        const std::string message = refusal.what();
        call.summary += " -> refused";
        call.afterReply.emplace_back([&runtime, sink, message] {
            runtime.post(sink, reply::streamError(message));
            runtime.post(sink, reply::endOfStream());
        });
    }
    // A refused form gets this success as well; its reason arrives on the stream, followed by the
    // end of the stream.
    return reply::success();
}

} // namespace

void addFeedbackFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::uploadFeedback, "uploadFeedback", &uploadFeedback);
}

} // namespace norvale::qs_core
