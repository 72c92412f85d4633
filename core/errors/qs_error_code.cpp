/*
 * Maps each error code to its wire name and fixed user message through one table, and wire names
 * back to codes. The enum value is the row index in both directions, so the table works only while
 * its rows follow the enum's order and the enum counts up from zero without gaps. A new code
 * therefore needs its row at the same position.
 */
#include "core/errors/qs_error_code.h"

#include <array>

namespace norvale::core {

namespace {

struct CodeText {
    const char* wireName;
    const char* message; // UTF-8
};

// In the declared order of QsErrorCode.
constexpr std::array<CodeText, 41> kCodes{{
    {"PHONE_INVALID", "手机号格式不正确"},
    {"RATE_LIMITED", "操作过于频繁，请稍后再试"},
    {"LOGIN_LOCKED", "尝试次数过多，请 15 分钟后再试"},
    {"CODE_INVALID", "验证码错误"},
    {"CODE_EXPIRED", "验证码已过期，请重新获取"},
    {"ASR_UPSTREAM_FAIL", "语音识别服务暂时不可用，正在重试"},
    {"ASR_UPSTREAM_REJECTED", "转写服务暂不可用，请稍后重试或联系客服"},
    {"ASR_SESSION_BUSY", "已有会议正在进行转写，请先结束当前会议"},
    {"ASR_DISCONNECTED", "转写已暂停，正在重连"},
    {"LLM_UPSTREAM_FAIL", "AI 服务暂时不可用，请稍后重试"},
    {"CONTENT_TOO_LONG", "会议内容过长，无法生成纪要"},
    {"TOKEN_INVALID", "登录已失效，请重新登录"},
    {"UNAUTHORIZED", "未授权，请重新登录"},
    {"MEETING_ID_REQUIRED", "缺少会议标识"},
    {"BAD_REQUEST", "请求参数有误"},
    {"INTERNAL_ERROR", "出现未知错误，请重试"},
    {"VAULT_LOCKED", "本地数据无法解密，请联系支持"},
    {"SPEAKER_UNKNOWN", "未标注发言人"},
    {"RAG_SHALLOW", "仅基于近期会议内容回答"},
    {"LLM_UNAVAILABLE", "AI 暂不可用，已保留问题，稍后重试"},
    {"VAD_NO_VOICE", "未检测到语音"},
    {"MATERIAL_CONVERT_FAILED", "材料转换失败，已跳过该文件，可重传"},
    {"OCR_FAILED", "图片识别失败，已跳过该文件，可重传"},
    {"PHRASE_TABLE_UNAVAILABLE", "热词暂不可用，已降级无热词继续会议"},
    {"TITLE_GENERATION_FAILED", "标题生成失败，可手动编辑"},
    {"EMBEDDING_FAILED", "知识库索引失败，稍后自动重试"},
    {"ALREADY_RUNNING", "Norvale 已在运行"},
    {"WRONG_PASSWORD", "备份密码错误或备份文件已损坏"},
    {"OSS_SIGN_FAILED", "对象存储签名失败，请重试"},
    {"OFFLINE_TASK_NOT_FOUND", "转写任务不存在，请重新导入"},
    {"OFFLINE_TASK_FAILED", "转写失败，请重试"},
    {"NETWORK_ERROR", "网络连接失败，请检查网络后重试"},
    {"DRAFT_NOT_FOUND", "草稿不存在"},
    {"DRAFT_OVERWRITE_REJECTED", "仅未开始会议可暂存覆盖"},
    {"MEETING_ID_CONFLICT", "会议记录已存在且非草稿，无法覆盖"},
    {"IMPORT_VALIDATION", "导入文件校验失败，请检查文件后重试"},
    {"CLOUD_DISABLED", "云端功能已停用，可在「设置 → 账号与隐私 → 云端功能」开启后使用"},
    {"SENSITIVE_CONSENT_REQUIRED", "需要先同意敏感个人信息处理，请重新进入会议或导入页"},
    {"NOTE_GENERATING_SWITCH_BLOCKED", "纪要生成中，请生成完成后再切换账号"},
    {"PROXY_CONFIG_INVALID", "代理配置校验未通过，请检查地址与端口"},
    {"BACKUP_CONTAINER_CORRUPT", "备份文件已损坏或不完整，请换一个备份或重新导出"},
}};
// Catches a missing or extra row at compile time, but not two swapped rows, which would silently
// exchange their texts.
static_assert(kCodes.size() == platform::EnumTable<QsErrorCode>::entries.size());

const CodeText& textsOf(QsErrorCode code)
{
    // RATE_LIMITED, for example, is row 1. A value outside the table makes at() throw
    // std::out_of_range instead of reading past the end.
    return kCodes.at(static_cast<std::size_t>(code));
}

} // namespace

QString wireNameOf(QsErrorCode code)
{
    return QString::fromLatin1(textsOf(code).wireName);
}

std::optional<QsErrorCode> appErrorCodeFromString(const QString& text)
{
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        // The match is exact and case-sensitive, so "rate_limited" gives no value; the caller
        // decides what an unknown name means.
        if (text == QLatin1String(kCodes[i].wireName)) {
            return static_cast<QsErrorCode>(i);
        }
    }
    return std::nullopt;
}

QString fixedMessageOf(QsErrorCode code)
{
    // The messages hold Chinese text, which fromLatin1, enough for the ASCII wire names, would
    // garble.
    return QString::fromUtf8(textsOf(code).message);
}

} // namespace norvale::core
