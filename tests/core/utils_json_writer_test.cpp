// The JSON writer: member order as inserted, escapes, numbers and the compact form.
#include "core/utils/json_writer.h"
#include "logger_test_files.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using namespace norvale::core;

namespace {

TEST(JsonWriter, KeepsMembersInInsertionOrder)
{
    // The keys are not in alphabetical order, so a writer that sorted them, as QJsonObject does,
    // would fail here.
    JsonObject account{{"userId", "u-2"}, {"phoneMasked", "138****5678"}};
    JsonObject file{{"version", 1}, {"currentUserId", "u-2"}, {"accounts", JsonArray{account, JsonObject{}}}};
    file.set(QStringLiteral("currentUserId"), nullptr); // replaced where it stands
    // A new key goes to the end, although it would sort first.
    file.set(QStringLiteral("alpha"), true);

    EXPECT_EQ(encodeJson(file),
              QStringLiteral(R"({"version":1,"currentUserId":null,"accounts":[)"
                             R"({"userId":"u-2","phoneMasked":"138****5678"},{}],"alpha":true})"));
    // A key given twice keeps its first place and takes its last value.
    EXPECT_EQ(encodeJson(JsonObject{{"z", 1}, {"a", 2}, {"z", 3}}), QStringLiteral(R"({"z":3,"a":2})"));
    EXPECT_EQ(encodeJson(JsonArray{}), QStringLiteral("[]"));
}

TEST(JsonWriter, EscapesWhatJsonRequiresAndKeepsTheRest)
{
    // Half of a surrogate pair. It cannot be encoded as UTF-8, so it has to be written as an
    // escape.
    const QString loneHigh(QChar(0xD800));
    // Control characters without a short escape get four hex digits. The character 0x7f and the
    // slash need no escape in JSON and stay as they are.
    const std::vector<std::pair<QString, QString>> cases{
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\Users", R"("C:\\Users")"},
        {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
        {QString(QChar(0x01)) + QChar(0x1f), R"("\u0001\u001f")"},
        {QString(QChar(0x7f)) + "/", QString("\"") + QChar(0x7f) + "/\""},
        {"会议纪要 😀", "\"会议纪要 😀\""},
        {loneHigh + "x", R"("\ud800x")"},
        // Written raw, a reader would take it for a byte order mark and drop it.
        {QString(QChar(0xFEFF)) + "张三" + QChar(0xFEFF), R"("\ufeff张三\ufeff")"},
    };
    for (const auto& [text, json] : cases) {
        const QString encoded = encodeJson(text);
        EXPECT_EQ(encoded, json) << json.toStdString();
        // And a standard reader gets the text back (a lone surrogate has no UTF-8 form to compare).
        if (!text.contains(loneHigh)) {
            // Wrapped in an object because QJsonDocument expects an object or array at the top,
            // not a bare string.
            const QString wrapped = QStringLiteral("{\"k\":") + encoded + QLatin1Char('}');
            EXPECT_EQ(QJsonDocument::fromJson(wrapped.toUtf8()).object().value("k").toString(), text);
        }
    }
}

TEST(JsonWriter, WritesNumbersAsJsonNumbers)
{
    // A double keeps a decimal point or an exponent, so 1.0 does not turn into the integer 1. The
    // largest qint64 must come out digit for digit, which a detour through double would not give.
    const std::vector<std::pair<JsonValue, QString>> cases{
        {0, "0"},
        {-5, "-5"},
        {std::numeric_limits<qint64>::max(), "9223372036854775807"},
        {1.5, "1.5"},
        {1.0, "1.0"},
        {0.1, "0.1"},
        {-2.5e-7, "-2.5e-07"},
        {1e21, "1e+21"},
        {12345678.0, "12345678.0"},
    };
    for (const auto& [value, json] : cases) {
        EXPECT_EQ(encodeJson(value), json) << json.toStdString();
    }
    // JSON has no form for NaN or infinity, so the writer throws instead of putting null. The
    // first case shows that this also holds inside an array.
    EXPECT_THROW(encodeJson(JsonArray{std::nan("")}), std::invalid_argument);
    EXPECT_THROW(encodeJson(std::numeric_limits<double>::infinity()), std::invalid_argument);
}

} // namespace
