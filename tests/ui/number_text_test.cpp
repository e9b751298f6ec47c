// The one reader of typed numbers and the filter of amount fields.
#include "ui/number_text.h"

#include <QLineEdit>
#include <QValidator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(NumberText, ReadsWhatTheOperatorTypes)
{
    struct Row {
        QString text;
        std::optional<double> value;
    };
    const std::vector<Row> rows = {
        // Western digits, a point or a comma.
        {u"12.5"_s, 12.5}, {u"12,5"_s, 12.5}, {u" 7 "_s, 7}, {u"0"_s, 0}, {u".5"_s, 0.5}, {u"5."_s, 5},
        // Arabic-Indic and Eastern Arabic-Indic digits, with the Arabic decimal separator or either other.
        {u"١٥٠"_s, 150}, {u"٥"_s, 5}, {u"١٢٫٥"_s, 12.5}, {u"١٢,٥"_s, 12.5}, {u"۱۲۳"_s, 123}, {u"٣5.٢"_s, 35.2},
        // A minus reads, for the forms that refuse it with their own words.
        {u"-4"_s, -4}, {u"-٤"_s, -4},
        // Refused.
        {QString(), std::nullopt}, {u"  "_s, std::nullopt}, {u"12,5.3"_s, std::nullopt}, {u"1٫2٫3"_s, std::nullopt},
        {u"abc"_s, std::nullopt}, {u"1e3"_s, std::nullopt}, {u"+5"_s, std::nullopt}, {u"1 000"_s, std::nullopt},
        {u"5-"_s, std::nullopt}, {u"-"_s, std::nullopt}, {u"."_s, std::nullopt}, {u"12a"_s, std::nullopt},
        {u"inf"_s, std::nullopt}, {u"٬"_s, std::nullopt},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ui::readNumber(r.text), r.value) << r.text.toStdString();
}

TEST(NumberText, DigitsOfTheThreeSets)
{
    for (int d = 0; d <= 9; ++d) {
        EXPECT_EQ(ui::digitValue(QChar(u'0' + d)), d);
        EXPECT_EQ(ui::digitValue(QChar(0x0660 + d)), d);
        EXPECT_EQ(ui::digitValue(QChar(0x06F0 + d)), d);
    }
    for (const QChar c : {QChar(u'a'), QChar(u'.'), QChar(0x066B), QChar(0x065F), QChar(0x066A), QChar(0x06EF)})
        EXPECT_EQ(ui::digitValue(c), std::nullopt) << int(c.unicode());
}

TEST(NumberText, FieldFilterLetsOnlyNumberCharactersThrough)
{
    QLineEdit edit;
    ui::limitToNumber(&edit);
    for (const auto &[text, ok] : std::vector<std::pair<QString, bool>>{
             {u"12٣,5."_s, true}, {u"٠٩"_s, true}, {u"۱۲٫۵"_s, true}, {u"1a"_s, false}, {u"-2"_s, false}, {u"1 2"_s, false}}) {
        QString s = text;
        int pos = 0;
        EXPECT_EQ(edit.validator()->validate(s, pos) == QValidator::Acceptable, ok) << text.toStdString();
    }
}
