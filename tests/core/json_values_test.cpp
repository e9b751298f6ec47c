/*
 * Reads one table of answers through both rpcRow and requireRpcRow, so that an answer without a
 * row is seen to give an empty object from the first and an UnexpectedAnswer from the second. The
 * orNull test then keeps an empty text apart from no text.
 */
#include "core/api.h"
#include "core/json_values.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A procedure's answer read leniently (an empty object when it holds none) and strictly (refused).
TEST(RpcRow, TheFirstObjectOrNone)
{
    const QJsonObject row{{u"id"_s, u"a"_s}};
    struct Case {
        const char *what;
        QJsonValue answer;
        std::optional<QJsonObject> expected; // none: no row
    };
    const QList<Case> cases{
        {"the object", row, row},
        {"an array's first element", QJsonArray{row, QJsonObject{{u"id"_s, u"b"_s}}}, row},
        {"an empty array", QJsonArray{}, std::nullopt},
        {"an array of texts", QJsonArray{u"a"_s}, std::nullopt},
        {"null", QJsonValue(QJsonValue::Null), std::nullopt},
        {"a page's text", u"<html>"_s, std::nullopt},
        {"nothing", QJsonValue(QJsonValue::Undefined), std::nullopt},
    };
    for (const Case &c : cases) {
        // A case with no expected row stands for both outcomes: value_or turns it into the empty
        // object here, and the check of the optional below picks the throw.
        EXPECT_EQ(rpcRow(c.answer), c.expected.value_or(QJsonObject())) << c.what;
        if (c.expected)
            EXPECT_EQ(requireRpcRow(c.answer), *c.expected) << c.what;
        else
            EXPECT_THROW(requireRpcRow(c.answer), UnexpectedAnswer) << c.what;
    }
}

TEST(OrNull, TextOrNull)
{
    EXPECT_EQ(orNull(u"x"_s), QJsonValue(u"x"_s));
    EXPECT_EQ(orNull(QString()), QJsonValue(QString())); // an empty text is a text
    EXPECT_EQ(orNull(std::nullopt), QJsonValue(QJsonValue::Null));
}

} // namespace
