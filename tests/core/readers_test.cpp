/*
 * Checks how intOf, numberOf, textOrNone, objectOf and objectsOf read loosely typed JSON values:
 * input they cannot use comes back as zero, none or an empty container instead of an error. Most
 * inputs are JSON source text that json() parses first, so the readers see the value kinds Qt's
 * own parser produces.
 */
#include "core/api.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

QJsonValue json(const char *text)
{
    // QJsonDocument holds an object or an array at its top, so the brackets let a bare scalar
    // through. Text that fails to parse comes out as Undefined.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

TEST(Readers, ToI)
{
    // A fraction is cut toward zero in a JSON number but makes a text unreadable: 12.9 gives 12,
    // "12.5" gives 0. 1e300 lies outside int64_t and gives 0.
    struct Row { const char *in; int64_t out; };
    for (const Row &r : std::initializer_list<Row>{
             {"12.9", 12}, {"-12.9", -12}, {"\"12.5\"", 0}, {"\"42\"", 42}, {"\" 7 \"", 7},
             {"null", 0}, {"true", 0}, {"\"abc\"", 0}, {"[]", 0}, {"1e300", 0}, {"9007199254740991", 9007199254740991}})
        EXPECT_EQ(intOf(json(r.in)), r.out) << r.in;
}

TEST(Readers, ToD)
{
    EXPECT_DOUBLE_EQ(numberOf(json("12.5")), 12.5);
    EXPECT_DOUBLE_EQ(numberOf(json("\"12.5\"")), 12.5);
    EXPECT_DOUBLE_EQ(numberOf(json("\"x\"")), 0.0);
    EXPECT_DOUBLE_EQ(numberOf(json("null")), 0.0);
}

TEST(Readers, ToS)
{
    EXPECT_EQ(textOrNone(json("5")), u"5"_s);
    EXPECT_EQ(textOrNone(json("2.5")), u"2.5"_s);
    EXPECT_EQ(textOrNone(json("\"نص\"")), u"نص"_s);
    EXPECT_EQ(textOrNone(json("true")), u"true"_s);
    EXPECT_FALSE(textOrNone(json("null")).has_value());
    EXPECT_FALSE(textOrNone(QJsonValue::Undefined).has_value());
}

TEST(Readers, ToSOfANumberIsTheShortestTextThatReadsBackTheSame)
{
    struct Row { double v; const char *text; };
    for (const Row &r : std::initializer_list<Row>{
             {0.1, "0.1"}, {9.5, "9.5"}, {-2.25, "-2.25"}, {0.1 + 0.2, "0.30000000000000004"},
             {123456.789, "123456.789"}, {1.0 / 3, "0.3333333333333333"}, {1e-7, "1e-07"}, {12, "12"}}) {
        const std::optional<QString> text = textOrNone(QJsonValue(r.v));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QString::fromLatin1(r.text)) << r.v;
        // An exact comparison on purpose: 0.1 + 0.2 needs all 17 digits to come back as the same
        // double.
        EXPECT_EQ(text->toDouble(), r.v) << r.text;
    }
}

TEST(Readers, MapsAndLists)
{
    EXPECT_TRUE(objectOf(json("[1,2]")).isEmpty());
    EXPECT_EQ(objectOf(json("{\"a\":1}")).value("a").toInt(), 1);
    // Elements that are not objects are dropped, so two of five remain and {"b":2} moves up to
    // index 1.
    const auto list = objectsOf(json("[{\"a\":1}, 2, \"x\", {\"b\":2}, null]"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[1].contains("b"));
    EXPECT_TRUE(objectsOf(json("{\"a\":1}")).isEmpty());
}

} // namespace
