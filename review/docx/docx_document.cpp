/*
 * Gives the enums of the document model their text forms. The style ids are written into
 * paragraphs as w:pStyle and must match the ids in the styles part, and the border names are
 * written as w:val. The docxEnumText overloads put the type name in front of the bare name, so
 * both texts of a border style come from one switch.
 */
#include "review/docx/docx_document.h"

namespace norvale::review {

QString docxStyleId(DocxParagraphStyle style)
{
    switch (style) {
    case DocxParagraphStyle::normal:
        return QStringLiteral("Normal");
    case DocxParagraphStyle::heading1:
        return QStringLiteral("Heading1");
    case DocxParagraphStyle::heading2:
        return QStringLiteral("Heading2");
    case DocxParagraphStyle::heading3:
        return QStringLiteral("Heading3");
    case DocxParagraphStyle::listBullet:
        return QStringLiteral("ListBullet");
    case DocxParagraphStyle::listDash:
        return QStringLiteral("ListDash");
    case DocxParagraphStyle::listNumber:
        return QStringLiteral("ListNumber");
    case DocxParagraphStyle::listNumberAlpha:
        return QStringLiteral("ListNumberAlpha");
    case DocxParagraphStyle::listNumberRoman:
        return QStringLiteral("ListNumberRoman");
    }
    // Reached only by a value outside the enum, which gets the plain style. As the switch has no
    // default, a compiler can warn when a new style has no case.
    return QStringLiteral("Normal");
}

bool isDocxListStyle(DocxParagraphStyle style)
{
    // A new list style needs a case here: the default would count it as plain, and a document with
    // no other list would be packed without its numbering part.
    switch (style) {
    case DocxParagraphStyle::listBullet:
    case DocxParagraphStyle::listDash:
    case DocxParagraphStyle::listNumber:
    case DocxParagraphStyle::listNumberAlpha:
    case DocxParagraphStyle::listNumberRoman:
        return true;
    default:
        return false;
    }
}

namespace {

QString valueName(DocxAlignment value)
{
    switch (value) {
    case DocxAlignment::left:
        return QStringLiteral("left");
    case DocxAlignment::center:
        return QStringLiteral("center");
    case DocxAlignment::right:
        return QStringLiteral("right");
    case DocxAlignment::justify:
        return QStringLiteral("justify");
    }
    // A value outside the enum gives a null string, so docxEnumText would return just
    // "DocxAlignment." for it.
    return {};
}

QString valueName(DocxVerticalAlignment value)
{
    switch (value) {
    case DocxVerticalAlignment::top:
        return QStringLiteral("top");
    case DocxVerticalAlignment::center:
        return QStringLiteral("center");
    case DocxVerticalAlignment::bottom:
        return QStringLiteral("bottom");
    }
    return {};
}

QString valueName(DocxScript value)
{
    switch (value) {
    case DocxScript::baseline:
        return QStringLiteral("baseline");
    case DocxScript::superscript:
        return QStringLiteral("superscript");
    case DocxScript::subscript:
        return QStringLiteral("subscript");
    }
    return {};
}

} // namespace

// Stands outside the unnamed namespace because the package writer needs the bare name as well.
QString docxBorderStyleName(DocxBorderStyle value)
{
    switch (value) {
    case DocxBorderStyle::none:
        return QStringLiteral("none");
    case DocxBorderStyle::single:
        return QStringLiteral("single");
    case DocxBorderStyle::dashed:
        return QStringLiteral("dashed");
    case DocxBorderStyle::dotted:
        return QStringLiteral("dotted");
    }
    return {};
}

QString docxEnumText(DocxAlignment value)
{
    return QStringLiteral("DocxAlignment.") + valueName(value);
}

QString docxEnumText(DocxVerticalAlignment value)
{
    return QStringLiteral("DocxVerticalAlignment.") + valueName(value);
}

QString docxEnumText(DocxScript value)
{
    return QStringLiteral("DocxScript.") + valueName(value);
}

QString docxEnumText(DocxBorderStyle value)
{
    return QStringLiteral("DocxBorderStyle.") + docxBorderStyleName(value);
}

} // namespace norvale::review
