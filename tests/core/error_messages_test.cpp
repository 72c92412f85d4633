// The error model: the 41 codes with their wire names and user messages, the pass-through rules,
// unknown codes, and the short, log and feedback forms of an error.
#include "core/errors/error_messages.h"
#include "core/errors/result.h"

#include <gtest/gtest.h>

using namespace norvale::core;
using norvale::platform::toText;

namespace {

// One expected code: its name on the wire, the enumerator name that toText() prints, and the fixed
// text shown when the error brings no message. The position in the table counts too, since it must
// equal the enumerator's numeric value.
struct CodeRow {
    const char* wireName;
    const char* valueName;
    const char* message;
};

// Written from the table of codes, in wire order.
const std::vector<CodeRow> kCodeTable = {
    {"PHONE_INVALID", "phoneInvalid", "手机号格式不正确"},
    {"RATE_LIMITED", "rateLimited", "操作过于频繁，请稍后再试"},
    {"LOGIN_LOCKED", "loginLocked", "尝试次数过多，请 15 分钟后再试"},
    {"CODE_INVALID", "codeInvalid", "验证码错误"},
    {"CODE_EXPIRED", "codeExpired", "验证码已过期，请重新获取"},
    {"ASR_UPSTREAM_FAIL", "asrUpstreamFail", "语音识别服务暂时不可用，正在重试"},
    {"ASR_UPSTREAM_REJECTED", "asrUpstreamRejected", "转写服务暂不可用，请稍后重试或联系客服"},
    {"ASR_SESSION_BUSY", "asrSessionBusy", "已有会议正在进行转写，请先结束当前会议"},
    {"ASR_DISCONNECTED", "asrDisconnected", "转写已暂停，正在重连"},
    {"LLM_UPSTREAM_FAIL", "llmUpstreamFail", "AI 服务暂时不可用，请稍后重试"},
    {"CONTENT_TOO_LONG", "contentTooLong", "会议内容过长，无法生成纪要"},
    {"TOKEN_INVALID", "tokenInvalid", "登录已失效，请重新登录"},
    {"UNAUTHORIZED", "unauthorized", "未授权，请重新登录"},
    {"MEETING_ID_REQUIRED", "meetingIdRequired", "缺少会议标识"},
    {"BAD_REQUEST", "badRequest", "请求参数有误"},
    {"INTERNAL_ERROR", "internalError", "出现未知错误，请重试"},
    {"VAULT_LOCKED", "vaultLocked", "本地数据无法解密，请联系支持"},
    {"SPEAKER_UNKNOWN", "speakerUnknown", "未标注发言人"},
    {"RAG_SHALLOW", "ragShallow", "仅基于近期会议内容回答"},
    {"LLM_UNAVAILABLE", "llmUnavailable", "AI 暂不可用，已保留问题，稍后重试"},
    {"VAD_NO_VOICE", "vadNoVoice", "未检测到语音"},
    {"MATERIAL_CONVERT_FAILED", "materialConvertFailed", "材料转换失败，已跳过该文件，可重传"},
    {"OCR_FAILED", "ocrFailed", "图片识别失败，已跳过该文件，可重传"},
    {"PHRASE_TABLE_UNAVAILABLE", "phraseTableUnavailable", "热词暂不可用，已降级无热词继续会议"},
    {"TITLE_GENERATION_FAILED", "titleGenerationFailed", "标题生成失败，可手动编辑"},
    {"EMBEDDING_FAILED", "embeddingFailed", "知识库索引失败，稍后自动重试"},
    {"ALREADY_RUNNING", "alreadyRunning", "Norvale 已在运行"},
    {"WRONG_PASSWORD", "wrongPassword", "备份密码错误或备份文件已损坏"},
    {"OSS_SIGN_FAILED", "ossSignFailed", "对象存储签名失败，请重试"},
    {"OFFLINE_TASK_NOT_FOUND", "offlineTaskNotFound", "转写任务不存在，请重新导入"},
    {"OFFLINE_TASK_FAILED", "offlineTaskFailed", "转写失败，请重试"},
    {"NETWORK_ERROR", "networkError", "网络连接失败，请检查网络后重试"},
    {"DRAFT_NOT_FOUND", "draftNotFound", "草稿不存在"},
    {"DRAFT_OVERWRITE_REJECTED", "draftOverwriteRejected", "仅未开始会议可暂存覆盖"},
    {"MEETING_ID_CONFLICT", "meetingIdConflict", "会议记录已存在且非草稿，无法覆盖"},
    {"IMPORT_VALIDATION", "importValidation", "导入文件校验失败，请检查文件后重试"},
    {"CLOUD_DISABLED", "cloudDisabled", "云端功能已停用，可在「设置 → 账号与隐私 → 云端功能」开启后使用"},
    {"SENSITIVE_CONSENT_REQUIRED", "sensitiveConsentRequired",
     "需要先同意敏感个人信息处理，请重新进入会议或导入页"},
    {"NOTE_GENERATING_SWITCH_BLOCKED", "noteGeneratingSwitchBlocked", "纪要生成中，请生成完成后再切换账号"},
    {"PROXY_CONFIG_INVALID", "proxyConfigInvalid", "代理配置校验未通过，请检查地址与端口"},
    {"BACKUP_CONTAINER_CORRUPT", "backupContainerCorrupt", "备份文件已损坏或不完整，请换一个备份或重新导出"},
};

// Decodes the narrow literals explicitly as UTF-8, so the Chinese texts compare correctly as
// QString.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Takes the route of a real error: an ApiError is built from wire code and message, converted to a
// QsException, and then turned into the text for the user. An empty message asks for the fixed
// text of the code.
QString messageFor(const char* wireCode, const QString& message)
{
    return errorMessageFor(QsException::fromApiError(ApiError(u(wireCode), message)));
}

} // namespace

// Takes each row both ways, from wire name to code and back, and then through a converted error.
TEST(ErrorCodes, EachWireCodeMapsToItsCodeAndFixedMessage)
{
    // A fixed number, because the loop runs over this table only and would not notice a row
    // missing from it.
    ASSERT_EQ(kCodeTable.size(), 41u);
    for (std::size_t index = 0; index < kCodeTable.size(); ++index) {
        const CodeRow& row = kCodeTable[index];
        SCOPED_TRACE(row.wireName);
        const auto code = appErrorCodeFromString(u(row.wireName));
        ASSERT_TRUE(code.has_value());
        // Ties the enum order to the table. RATE_LIMITED is in row 1, so its enumerator must have
        // the value 1, and inserting a code in the middle shifts all rows after it.
        EXPECT_EQ(static_cast<std::size_t>(*code), index) << "out of wire order";
        EXPECT_EQ(wireNameOf(*code), u(row.wireName));
        EXPECT_EQ(toText(*code), QStringLiteral("QsErrorCode.") + u(row.valueName));

        const QsException error =
            QsException::fromApiError(ApiError(u(row.wireName), QStringLiteral("detail")));
        EXPECT_EQ(error.code(), *code);
        EXPECT_EQ(error.message(), QStringLiteral("detail"));
        // raw() is filled only for codes that could not be mapped, so a known code must leave it
        // empty.
        EXPECT_FALSE(error.raw().has_value());
        // With no message every code shows its fixed text, pass-through codes included.
        EXPECT_EQ(messageFor(row.wireName, QString()), u(row.message));
    }
}

// Covers the choice between the service's message and the fixed text. That choice depends on the
// code and, for some codes, on the exact wording of the message.
TEST(ErrorCodes, ServiceMessagesPassThroughOnlyWhereTheRulesSay)
{
    struct Case {
        const char* code;
        const char* message;
        const char* shown;
    };
    // The near misses mark the limits of the rules. For RATE_LIMITED the exact text "rate limited"
    // is replaced, while "Rate limited" passes, so the comparison is case-sensitive. For
    // INTERNAL_ERROR a message starting with "纪要正在生成中" passes, but "本次纪要正在生成中" does not, and
    // adding "（503）" to the SMS message is enough to lose it. NETWORK_ERROR shows its fixed text
    // although a message is present.
    const std::vector<Case> cases = {
        {"RATE_LIMITED", "rate limited", "操作过于频繁，请稍后再试"},
        {"RATE_LIMITED", "请 42 秒后再试", "请 42 秒后再试"},
        {"RATE_LIMITED", "Rate limited", "Rate limited"},
        {"IMPORT_VALIDATION", "文件超过 2 GB", "文件超过 2 GB"},
        {"PROXY_CONFIG_INVALID", "端口须在 1-65535 之间", "端口须在 1-65535 之间"},
        {"INTERNAL_ERROR", "短信发送失败，请稍后重试", "短信发送失败，请稍后重试"},
        {"INTERNAL_ERROR", "短信发送失败，请稍后重试（503）", "出现未知错误，请重试"},
        {"INTERNAL_ERROR", "纪要正在生成中，请稍候", "纪要正在生成中，请稍候"},
        {"INTERNAL_ERROR", "纪要生成中，请生成完成后再切换账号（m-1）",
         "纪要生成中，请生成完成后再切换账号（m-1）"},
        {"INTERNAL_ERROR", "纪要生成期间切换了账号，未能保存", "纪要生成期间切换了账号，未能保存"},
        {"INTERNAL_ERROR", "本次纪要正在生成中", "出现未知错误，请重试"},
        {"INTERNAL_ERROR", "database is locked", "出现未知错误，请重试"},
        {"INTERNAL_ERROR", "磁盘已满，请检查磁盘空间后重试", "磁盘已满，请检查磁盘空间后重试"},
        {"INTERNAL_ERROR", "database or disk is full", "出现未知错误，请重试"},
        {"NETWORK_ERROR", "connection reset", "网络连接失败，请检查网络后重试"},
        {"CLOUD_DISABLED", "cloud off", "云端功能已停用，可在「设置 → 账号与隐私 → 云端功能」开启后使用"},
        // An unknown code is the internal error, and its message passes by the same rule.
        {"QUOTA_EXCEEDED", "quota", "出现未知错误，请重试"},
        {"QUOTA_EXCEEDED", "纪要正在生成中", "纪要正在生成中"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageFor(c.code, u(c.message)), u(c.shown)) << c.code << " / " << c.message;
    }
}

// The lookup is exact: lower case, a leading space and an empty code all fail it. The error then
// behaves as INTERNAL_ERROR while the code as received stays available.
TEST(ErrorCodes, UnknownAndWronglyCasedCodesBecomeTheInternalErrorKeepingTheRawCode)
{
    for (const char* wire : {"QUOTA_EXCEEDED", "network_error", "", " NETWORK_ERROR"}) {
        SCOPED_TRACE(wire);
        EXPECT_FALSE(appErrorCodeFromString(u(wire)).has_value());
        const QsException error = QsException::fromApiError(ApiError(u(wire), QStringLiteral("boom")));
        EXPECT_EQ(error.code(), QsErrorCode::internalError);
        EXPECT_EQ(error.message(), QStringLiteral("boom"));
        // The raw code is stored unchanged, without trimming or a change of case. For the empty
        // code, raw() still holds a value, namely an empty string.
        EXPECT_EQ(error.raw(), std::optional<QString>(u(wire)));
        // For QUOTA_EXCEEDED this gives "QsException(INTERNAL_ERROR raw=QUOTA_EXCEEDED: boom)".
        // The raw part is left out for a known code, as the check after the loop shows.
        EXPECT_EQ(error.toText(),
                  QStringLiteral("QsException(INTERNAL_ERROR raw=") + u(wire) + QStringLiteral(": boom)"));
        EXPECT_EQ(QString::fromUtf8(error.what()), error.toText());
        // The feedback address carries the mapped code and not the raw one, so text from outside
        // the enum does not end up in it.
        EXPECT_EQ(feedbackLocationFor(std::make_exception_ptr(error)),
                  QStringLiteral("/settings/feedback?errorCode=INTERNAL_ERROR"));
    }
    const QsException known =
        QsException::fromApiError(ApiError(QStringLiteral("CODE_EXPIRED"), QStringLiteral("x")));
    EXPECT_EQ(known.toText(), QStringLiteral("QsException(CODE_EXPIRED: x)"));
}

// Passes one error of each kind through the same three functions. The short and log forms differ
// only for ApiError, and only QsException adds an error code to the feedback address.
TEST(ErrorForms, ShortLogAndFeedbackFormsDependOnTheKindOfError)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString shortForm;
        QString logForm;
        QString feedback;
    };
    const std::vector<Case> cases = {
        {"ApiError",
         std::make_exception_ptr(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))),
         QStringLiteral("NETWORK_ERROR: offline"), QStringLiteral("code=NETWORK_ERROR, message=offline"),
         QStringLiteral("/settings/feedback")},
        {"stream error", std::make_exception_ptr(CoreStreamError(QStringLiteral("recogniser lost"))),
         QStringLiteral("recogniser lost"), QStringLiteral("recogniser lost"),
         QStringLiteral("/settings/feedback")},
        {"panic", std::make_exception_ptr(CorePanicError(QStringLiteral("worker died"))),
         QStringLiteral("CorePanicError: worker died"), QStringLiteral("CorePanicError: worker died"),
         QStringLiteral("/settings/feedback")},
        {"QsException",
         std::make_exception_ptr(QsException(QsErrorCode::draftNotFound, QStringLiteral("gone"))),
         QStringLiteral("QsException(DRAFT_NOT_FOUND: gone)"),
         QStringLiteral("QsException(DRAFT_NOT_FOUND: gone)"),
         QStringLiteral("/settings/feedback?errorCode=DRAFT_NOT_FOUND")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeError(c.error), c.shortForm);
        EXPECT_EQ(describeApiError(c.error), c.logForm);
        QStringList visited;
        // The action is built first and run later. `visited` is captured by reference, so it shows
        // whether building the action already navigated.
        const auto action = feedbackActionFor([&](const QString& location) { visited << location; }, c.error);
        EXPECT_TRUE(visited.isEmpty()) << "the action navigated before it was run";
        action();
        // Comparing the whole list also proves that running the action navigates exactly once.
        EXPECT_EQ(visited, QStringList{c.feedback});
    }
}

// Separates the core's own error record from everything else. Callers can use value_or() on the
// message, because an error of another kind gives no value instead of throwing.
TEST(ErrorForms, OnlyAnApiErrorHasAUserMessageAndAFallbackStandsForAnyOtherFailure)
{
    // `code` and `message` are both empty when the error is not an ApiError. The rows include a
    // thrown int and a null exception_ptr, which the functions have to accept without failing.
    struct Case {
        const char* name;
        std::exception_ptr error;
        std::optional<QString> code;
        std::optional<QString> message;
    };
    const std::vector<Case> cases = {
        {"fixed text",
         std::make_exception_ptr(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("reset"))),
         QStringLiteral("NETWORK_ERROR"), u("网络连接失败，请检查网络后重试")},
        {"passed-through service message",
         std::make_exception_ptr(ApiError(QStringLiteral("IMPORT_VALIDATION"), u("文件超过 2 GB"))),
         QStringLiteral("IMPORT_VALIDATION"), u("文件超过 2 GB")},
        {"unknown code",
         std::make_exception_ptr(ApiError(QStringLiteral("QUOTA_EXCEEDED"), QStringLiteral("q"))),
         QStringLiteral("QUOTA_EXCEEDED"), u("出现未知错误，请重试")},
        // Already converted: no longer the core's error record.
        {"QsException",
         std::make_exception_ptr(QsException(QsErrorCode::cloudDisabled, QStringLiteral("off"))),
         std::nullopt, std::nullopt},
        {"stream error", std::make_exception_ptr(CoreStreamError(QStringLiteral("lost"))), std::nullopt,
         std::nullopt},
        {"panic", std::make_exception_ptr(CorePanicError(QStringLiteral("died"))), std::nullopt,
         std::nullopt},
        {"not an exception", std::make_exception_ptr(42), std::nullopt, std::nullopt},
        {"no error", std::exception_ptr(), std::nullopt, std::nullopt},
    };
    const QString fallback = u("上传失败，请重试");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ApiError> apiError = apiErrorOf(c.error);
        // The code is the one received on the wire. QUOTA_EXCEEDED therefore stays as it is here,
        // although its message is the one for the internal error.
        EXPECT_EQ(apiError ? std::optional<QString>(apiError->code()) : std::nullopt, c.code);
        EXPECT_EQ(apiErrorMessage(c.error), c.message);
        // The way a caller uses it: for a panic the upload fallback appears, while for
        // NETWORK_ERROR the fixed network text wins over the fallback.
        EXPECT_EQ(apiErrorMessage(c.error).value_or(fallback), c.message.value_or(fallback));
    }
}

// An ApiError is converted to a QsException with the same message, and an error of another kind
// comes back as it was.
TEST(ErrorForms, ToQsExceptionReplacesOnlyApiErrors)
{
    const auto converted = toQsException(
        std::make_exception_ptr(ApiError(QStringLiteral("WRONG_PASSWORD"), QStringLiteral("bad"))));
    // The type behind an exception_ptr can only be seen by rethrowing it. The catch-all turns a
    // wrong type into a test failure with a clear message instead of an escaping exception.
    try {
        std::rethrow_exception(converted);
    } catch (const QsException& e) {
        EXPECT_EQ(e, QsException(QsErrorCode::wrongPassword, QStringLiteral("bad")));
    } catch (...) {
        ADD_FAILURE() << "not a QsException";
    }
    const auto panic = std::make_exception_ptr(CorePanicError(QStringLiteral("p")));
    // Two exception_ptr values are equal only when they refer to the same exception object, so
    // this also rules out a rewrapped copy.
    EXPECT_EQ(toQsException(panic), panic);

    // The second argument is the detail, and it appears in brackets after the message.
    EXPECT_EQ(QString::fromUtf8(
                  ClipboardImageException(QStringLiteral("no image"), QStringLiteral("empty")).what()),
              QStringLiteral("ClipboardImageException: no image (empty)"));
}

// Checks that a Result runs only the branch that fits its outcome, and that reading the wrong side
// throws.
TEST(ResultValue, WhenRunsTheBranchOfItsOutcome)
{
    const Result<int> ok = Ok{7};
    const Result<int> failed = Err{QsException(QsErrorCode::networkError, QStringLiteral("down"))};
    const auto describe = [](const Result<int>& r) {
        // Both branches return a QString, so `when` yields one type whichever of them runs.
        return r.when([](int v) { return QString::number(v); },
                      [](const QsException& e) { return wireNameOf(e.code()); });
    };
    EXPECT_EQ(describe(ok), QStringLiteral("7"));
    EXPECT_EQ(describe(failed), QStringLiteral("NETWORK_ERROR"));
    EXPECT_TRUE(ok.isOk());
    EXPECT_EQ(ok.value(), 7);
    // Reading the value of a failure throws a QsException, whereas asking a success for its error
    // is a misuse by the caller and throws std::logic_error. Code that catches only QsException
    // does not catch the second.
    EXPECT_THROW((void)failed.value(), QsException);
    EXPECT_THROW((void)ok.error(), std::logic_error);

    const Result<void> done = Ok{};
    // Starts at 0, a value neither branch sets, so a `when` that ran no branch would fail the
    // check too. For Result<void> the success branch takes no argument.
    int branch = 0;
    done.when([&] { branch = 1; }, [&](const QsException&) { branch = 2; });
    EXPECT_EQ(branch, 1);
    // An Ok holding a QString converts into a Result of optional<QString>, so callers need not
    // wrap the value themselves.
    const Result<std::optional<QString>> widened = Ok{QStringLiteral("v")};
    EXPECT_EQ(widened.value(), std::optional<QString>(QStringLiteral("v")));
}
