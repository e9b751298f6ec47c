/*
 * Checks how a failed call becomes the text a user reads. Api::messageOf picks a message out of
 * the response body, and friendlyError turns an exception, which may carry such a message, into
 * the final wording. Both are tested with tables whose rows pin down which rule wins when several
 * could apply. The last test covers the address check in Api's constructor.
 */
#include "core/api.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

QJsonValue json(const char *text)
{
    // The text is wrapped in an array so that any JSON value can be parsed, not just an object or
    // array. Malformed text gives Undefined, since at(0) then reads an empty array.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

TEST(ApiMessage, FirstMatchingRuleGivesTheText)
{
    struct Row { QJsonValue body; int status; QString expected; };
    const QString t299(299, QLatin1Char('x'));
    const QString t300(300, QLatin1Char('x'));
    // A nested error.message wins even when empty, while an empty top-level message is passed over
    // for the next rule. A plain string body is used up to 299 characters; at 300 the generic text
    // with the status replaces it.
    const std::vector<Row> rows = {
        {json(R"({"error":{"message":"bad branch"},"message":"other"})"), 400, "bad branch"},
        {json(R"({"error":{"message":""},"message":"other"})"), 400, ""},
        {json(R"({"message":"","error":"invalid grant"})"), 400, "invalid grant"},
        {json(R"({"msg":"m","error_description":"d"})"), 400, "m"},
        {json(R"({"error_description":"d"})"), 400, "d"},
        {json(R"({"error":{"code":1},"message":"plain"})"), 400, "plain"},
        {json(R"({"code":"x"})"), 418, "خطأ من السيرفر (418)"},
        {QJsonValue(t299), 500, t299},
        {QJsonValue(t300), 500, "خطأ من السيرفر (500)"},
        {QJsonValue(QString()), 502, "خطأ من السيرفر (502)"},
        {json("[1,2]"), 409, "خطأ من السيرفر (409)"},
        {QJsonValue::Undefined, 503, "خطأ من السيرفر (503)"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(Api::messageOf(r.body, r.status), r.expected) << r.status << " " << r.expected.toStdString();
}

TEST(ApiMessage, FriendlyErrorTable)
{
    struct Row { int status; QString message; QString expected; };
    // Statuses 0, 401, 500 and 503 decide the text whatever the message says. For 400 the message
    // decides, and one that matches no rule is shown unchanged.
    const std::vector<Row> rows = {
        {0, "انتهت مهلة الاتصال", "لا يوجد اتصال بالإنترنت"},
        {401, "whatever", "انتهت الجلسة — سجّل الدخول من جديد"},
        {403, "permission denied for table orders", "ليس لديك صلاحية لهذا الإجراء"},
        {400, "new row violates row-level security policy", "ليس لديك صلاحية لهذا الإجراء"},
        {409, "duplicate key value violates unique constraint", "البيانات مسجلة من قبل"},
        {400, "JWT expired", "انتهت الجلسة — سجّل الدخول من جديد"},
        {400, "Permission Denied", "Permission Denied"}, // the tests are case-sensitive
        {422, "رقم الفاتورة مستخدم", "رقم الفاتورة مستخدم"},
        {500, "boom", "السيرفر غير متاح حالياً — حاول بعد قليل"},
        {503, "", "السيرفر غير متاح حالياً — حاول بعد قليل"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(friendlyError(ApiException(r.status, r.message)), r.expected) << r.status;
}

TEST(ApiMessage, FriendlyErrorOfOtherFailures)
{
    EXPECT_EQ(friendlyError(NetworkError("socket closed")), u"لا يوجد اتصال بالإنترنت"_s);
    EXPECT_EQ(friendlyError(std::runtime_error("Exception: no device")), u"no device"_s);
    // Only the first "Exception: " is cut out, even in the middle of a word: "FormatException:
    // bad" becomes "Formatbad", and the second one stays.
    EXPECT_EQ(friendlyError(std::runtime_error("FormatException: bad, Exception: twice")), u"Formatbad, Exception: twice"_s);
    EXPECT_EQ(friendlyError(std::make_exception_ptr(std::logic_error("plain"))), u"plain"_s);
}

TEST(ApiConstruction, RefusesAnyAddressThatIsNotHttps)
{
    for (const char *base : {"http://127.0.0.1/api/db", "ftp://x", "127.0.0.1:443", ""}) {
        try {
            Api api(QString::fromLatin1(base));
            // Reached only if the constructor accepted the address.
            ADD_FAILURE() << base;
        } catch (const std::logic_error &e) {
            EXPECT_STREQ(e.what(), "TARVO_API must be https");
        }
    }
    // A port and a trailing slash are both accepted.
    EXPECT_NO_THROW(Api(u"https://127.0.0.1:1/api/db/"_s));
}

} // namespace
