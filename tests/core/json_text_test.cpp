#include "core/json_text.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonObject>

namespace {

TEST(OrderedKeys, FollowTheTextNotTheSortedObject)
{
    struct Row {
        const char *text;
        QStringList path;
        QStringList keys;
    };
    const QList<Row> rows{
        {R"({"visa": 1, "cash": 2, "mada": 3})", {}, {"visa", "cash", "mada"}},
        // A procedure's one-row answer, the object one member down, strings holding quotes and brackets.
        {R"([{"note": "a \"}{\" b", "by_method": {"transfer": {"count": 1, "amount": [1, {"x": 2}]},
            "cash": {"count": 3}, "applepay": {}}, "z": 0}])",
         {"by_method"}, {"transfer", "cash", "applepay"}},
        {R"({"by_method": {"\u0645\u062f\u0649": 1, "a\\b": 2}})", {"by_method"}, {"مدى", "a\\b"}},
        {R"({"by_method": {}})", {"by_method"}, {}},
        {R"({"by_method": [1, 2]})", {"by_method"}, {}},
        {R"({"other": {"a": 1}})", {"by_method"}, {}},
        {R"([])", {}, {}},
        {R"({"a": 1,)", {}, {}}, // not JSON
        {R"({"b": 1, "a": 2, "b": 3})", {}, {"b", "a"}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(orderedKeys(QByteArray(r.text), r.path), r.keys) << r.text;
}

// A large document is read part by part: the frame is checked here, each part by its reader. A text cut
// short, also right after a whole element, or with anything after its end, is no frame.
TEST(TopMembers, GiveEachValueTextOrNoneForABrokenFrame)
{
    struct Row {
        const char *text;
        std::optional<QList<std::pair<QString, QByteArray>>> members;
    };
    using Members = QList<std::pair<QString, QByteArray>>;
    const QList<Row> rows{
        {R"( { "a" : [1, {"b": "}"}] , "c\u0064": null } )", Members{{"a", R"([1, {"b": "}"}])"}, {"cd", "null"}}},
        {"{}", Members{}},
        {R"({"a": 1, "a": 2})", Members{{"a", "1"}, {"a", "2"}}},
        {R"({"a": [1, 2)", std::nullopt},
        {R"({"a": [1, 2],)", std::nullopt},
        {R"({"a": 1)", std::nullopt},
        {R"({"a" 1})", std::nullopt},
        {R"({a: 1})", std::nullopt},
        {R"({"a": 1} x)", std::nullopt},
        {R"([{"a": 1}])", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row &r : rows)
        EXPECT_EQ(topMembers(QByteArray(r.text)), r.members) << r.text;
}

TEST(TopElements, GiveEachElementTextOrNoneForABrokenFrame)
{
    struct Row {
        const char *text;
        std::optional<QList<QByteArray>> elements;
    };
    const QList<Row> rows{
        {R"([ {"id": "p1", "n": "[,]"} , 2,"x" ])", QList<QByteArray>{R"({"id": "p1", "n": "[,]"})", "2", R"("x")"}},
        {"[ ]", QList<QByteArray>{}},
        {R"([{"id": "p1"},)", std::nullopt},
        {R"([{"id": "p1"})", std::nullopt},
        {R"([{"id": "p1"}, ])", std::nullopt},
        {R"([1] ])", std::nullopt},
        {R"({"a": 1})", std::nullopt},
    };
    for (const Row &r : rows)
        EXPECT_EQ(topElements(QByteArray(r.text)), r.elements) << r.text;
}


// Every kind of value reads back, a document's top value included, with space around it; anything that is
// not exactly one JSON value reads as none.
TEST(ParseJsonText, OneValueOrNone)
{
    const struct {
        const char *text;
        std::optional<QJsonValue> value;
    } cases[] = {
        {R"({"a":[1,{"b":null}]})", QJsonObject{{"a", QJsonArray{1, QJsonObject{{"b", QJsonValue()}}}}}},
        {" \n\t[1, \"x\"]\r\n", QJsonArray{1, "x"}},
        {"{}", QJsonObject()},
        {"[]", QJsonArray()},
        {"\"text\"", QJsonValue("text")},
        {" 12.5 ", QJsonValue(12.5)},
        {"true", QJsonValue(true)},
        {"null", QJsonValue()},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"{} {}", std::nullopt},
        {"[1] [2]", std::nullopt},
        {"[1],[2]", std::nullopt},
        {"{\"a\":1", std::nullopt},
        {"{\"a\":1}x", std::nullopt},
        {"1 2", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseJsonText(c.text), c.value) << c.text;
}

} // namespace
