/*
 * Prepares a meeting form's text for hotword work in two shapes: one context string, and a
 * weighted hotword list built locally from names and terms. The list builder relies on
 * splitSurname, which looks a name up in two surname tables that are filled on first use and then
 * only read. Name lengths are counted in code points, while cutting a string uses QString sizes,
 * so the two must not be mixed.
 */
#include "shared/meeting_form/hotword_pipeline.h"

#include "core/log/logger.h"
#include "core/utils/code_points.h"

#include <QRegularExpression>

namespace norvale::shared {

using core::codePointCount;
using core::codePoints;
using core::leftCodePoints;

namespace {

// One entry per code point; 于 and 郁 appear twice in the list as it has always been written.
constexpr auto kCommonSurnames =
    u"赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜戚谢邹喻柏水窦章云苏潘葛奚范彭郎鲁韦昌"
    u"马苗凤花方俞任袁柳酆鲍史唐费廉岑薛雷贺倪汤滕殷罗毕郝邬安常乐于时傅皮卞齐康伍余元卜顾孟平黄和穆萧尹姚邵"
    u"湛汪祁毛禹狄米贝明臧计伏成戴谈宋茅庞熊纪舒屈项祝董梁杜阮蓝闵席季麻强贾路娄危江童颜郭梅盛林刁钟徐邱骆高"
    u"夏蔡田樊胡凌霍虞万支柯昝管卢莫经房裘缪干解应宗丁宣贲邓郁单杭洪包诸左石崔吉钮龚程嵇邢滑裴陆荣翁荀羊于惠"
    u"甄曲家封芮羿储靳汲邴糜松井段富巫乌焦巴弓牧隗山谷车侯宓蓬全郗班仰秋仲伊宫宁仇栾暴甘钭厉戎祖武符刘景詹束"
    u"龙叶幸司韶郜黎蓟薄印宿白怀蒲邰从鄂索咸籍赖卓蔺屠蒙池乔阴郁胥能苍双闻莘党翟谭贡劳逄姬申扶堵冉宰郦雍却璩"
    u"桑桂濮牛寿通边扈燕冀郏浦尚农温别庄晏柴瞿阎充慕连茹习宦艾鱼容向古易慎戈廖庾终暨居衡步都耿满弘匡国文寇广"
    u"禄阙东欧殳沃利蔚越夔隆师巩厍聂晁勾敖融冷訾辛阚那简饶空曾毋沙乜养鞠须丰巢关蒯相查后荆红游竺权逯盖益桓公";

// Absent and empty parts leave no blank line: "A", nullopt and "B" give "A\nB".
QString joinPresent(const QList<std::optional<QString>>& parts)
{
    QStringList present;
    for (const auto& part : parts) {
        if (part && !part->isEmpty()) {
            present << *part;
        }
    }
    return present.join(QLatin1Char('\n'));
}

} // namespace

const QSet<QString>& commonSurnames()
{
    static const QSet<QString> surnames = [] {
        QSet<QString> set;
        // Going by code point keeps a character outside the basic plane whole, where QChar would
        // cut it into two surrogates. The set absorbs the repeated entries.
        for (const char32_t codePoint : codePoints(QStringView(kCommonSurnames))) {
            set.insert(QString::fromUcs4(&codePoint, 1));
        }
        return set;
    }();
    return surnames;
}

const QSet<QString>& compoundSurnames()
{
    static const QSet<QString> surnames = [] {
        QSet<QString> set;
        // The literal's lines are joined before the split, so each line but the last must end with
        // a space. Without it 濮阳 and 淳于 would fuse into one entry that matches nothing.
        for (const QString& surname :
             QStringLiteral("万俟 司马 上官 欧阳 夏侯 诸葛 闻人 东方 赫连 皇甫 尉迟 公羊 澹台 公冶 宗政 濮阳 "
                            "淳于 单于 太叔 申屠 公孙 仲孙 轩辕 令狐 钟离 宇文 长孙 慕容 鲜于 闾丘 司徒 司空 "
                            "亓官 司寇 仉督 子车 颛孙 端木 巫马 公西 漆雕 乐正 壤驷 公良 拓跋 夹谷 宰父 谷梁 "
                            "段干 百里 东郭 南门 呼延 羊舌 微生 梁丘 左丘 东门 西门 南宫 第五")
                 .split(QLatin1Char(' '))) {
            set.insert(surname);
        }
        return set;
    }();
    return surnames;
}

// Absent participants and blank names give nothing; repeated names are kept, and
// buildLocalHotwords drops the repeats.
QStringList participantNames(const std::optional<QList<core::Participant>>& participants)
{
    QStringList names;
    if (!participants) {
        return names;
    }
    for (const auto& participant : *participants) {
        const QString name = participant.name.trimmed();
        if (!name.isEmpty()) {
            names << name;
        }
    }
    return names;
}

QString joinMaterialTexts(const QList<core::PreMeetingMaterialInput>& materials)
{
    QStringList texts;
    for (const auto& material : materials) {
        if (!material.text.isEmpty()) {
            texts << material.text;
        }
    }
    return texts.join(QStringLiteral("\n\n"));
}

// Terms and participant names do not count here, but the newlines between parts do: a title of 3
// characters and an agenda of 5 give 9.
qsizetype extractableLength(const std::optional<QString>& title, const std::optional<QString>& agenda,
                            const std::optional<QString>& materialsText)
{
    return codePointCount(joinPresent({title, agenda, materialsText}));
}

QString buildHotwordContext(const std::optional<QString>& title, const std::optional<QString>& agenda,
                            const QStringList& participantNames, const QStringList& commonTerms,
                            const std::optional<QString>& materialsText)
{
    // The section stays nullopt when there are no terms, so its heading never appears alone; the
    // names below work the same way.
    std::optional<QString> terms;
    if (!commonTerms.isEmpty()) {
        terms = QStringLiteral("【术语】\n") + commonTerms.join(QLatin1Char('\n'));
    }
    std::optional<QString> names;
    if (!participantNames.isEmpty()) {
        names = QStringLiteral("【参会人】\n") + participantNames.join(QLatin1Char('\n'));
    }
    return joinPresent({title, agenda, terms, names, materialsText});
}

// Names come first, then terms, each in input order. The two groups remove duplicates separately,
// so a text that is both a name and a term appears twice, once with each weight.
QList<core::Hotword> buildLocalHotwords(const QStringList& participantNames, const QStringList& commonTerms,
                                        const QString& logTag)
{
    QList<core::Hotword> hotwords;
    QSet<QString> emittedNames;
    const auto emitName = [&](const QString& text) {
        if (!emittedNames.contains(text)) {
            emittedNames.insert(text);
            hotwords.append(core::Hotword{text, kParticipantHotwordWeight});
        }
    };
    for (const QString& name : participantNames) {
        if (codePointCount(name) > kMaxHotwordNameLength) {
            continue;
        }
        // Within the length limit, 欧阳小明 gives three hotwords: the full name, 欧阳 and 小明. 张小明 gives
        // the full name and 小明, and 张三 only itself, because single characters are never emitted as
        // parts.
        emitName(name);
        const SurnameSplit split = splitSurname(name);
        if (split.surname && codePointCount(*split.surname) >= 2) {
            emitName(*split.surname);
        }
        if (codePointCount(split.givenName) >= 2 && split.givenName != name) {
            emitName(split.givenName);
        }
    }

    QSet<QString> emittedTerms;
    for (const QString& rawTerm : commonTerms) {
        const QString term = rawTerm.trimmed();
        if (term.isEmpty() || emittedTerms.contains(term)) {
            continue;
        }
        // A term that is too long is not remembered as emitted, so each repeat of it is logged
        // again.
        if (weightedTermLength(term) > kMaxTermWeight) {
            core::logInfo(
                logTag, QStringLiteral("work_term 超术语长度限（5 汉字/10 字母折算），跳过热词表: ") + term);
            continue;
        }
        emittedTerms.insert(term);
        hotwords.append(core::Hotword{term, kTermHotwordWeight});
    }
    return hotwords;
}

// When no surname is recognised, the whole name comes back as the given name, so callers can tell
// by comparing the two.
SurnameSplit splitSurname(const QString& name)
{
    if (name.isEmpty()) {
        return {std::nullopt, QString()};
    }
    // A name with a middle dot or bullet stays whole. Otherwise 安娜·李 would be split after 安, which
    // is in the surname table.
    if (name.contains(QChar(0x00B7)) || name.contains(QChar(0x2022))) {
        return {std::nullopt, name};
    }
    const qsizetype length = codePointCount(name);
    if (length < 2) {
        return {std::nullopt, name};
    }
    const QString firstTwo = leftCodePoints(name, 2);
    // Compound surnames must be tried first: 欧 is also a single surname, so 欧阳明 would otherwise
    // become 欧 and 阳明. A name that is just a compound surname, such as 欧阳, is returned unsplit for
    // the same reason.
    if (compoundSurnames().contains(firstTwo)) {
        if (length == 2) {
            return {std::nullopt, name};
        }
        // The cut uses the prefix's own size in UTF-16 units, which can be more than 2 when a
        // character is a surrogate pair.
        return {firstTwo, name.mid(firstTwo.size())};
    }
    const QString first = leftCodePoints(name, 1);
    if (commonSurnames().contains(first)) {
        return {first, name.mid(first.size())};
    }
    return {std::nullopt, name};
}

// One entry may hold several people: 张三、李四 with a role becomes two participants who both carry
// that role. A blank role becomes nullopt, and an entry with nothing but separators and spaces
// disappears.
QList<core::Participant> normalizeParticipants(const QList<core::Participant>& participants)
{
    static const QRegularExpression separators(QStringLiteral("[,，、；;]"));
    QList<core::Participant> result;
    for (const auto& participant : participants) {
        std::optional<QString> role;
        if (participant.role) {
            const QString trimmed = participant.role->trimmed();
            if (!trimmed.isEmpty()) {
                role = trimmed;
            }
        }
        for (const QString& piece : participant.name.split(separators)) {
            const QString name = piece.trimmed();
            if (!name.isEmpty()) {
                result.append(core::Participant{name, role});
            }
        }
    }
    return result;
}

} // namespace norvale::shared
