/*
 * Checks that a shift report lists its payment methods in the order of the answer's text, which a
 * parsed QJsonObject alone loses because it sorts its keys.
 */
#include "core/json_text.h"
#include "data/shift_methods.h"

#include <gtest/gtest.h>

namespace {

// The raw text is passed beside the parsed report, since the order can be recovered from the text
// alone.
QJsonObject reportOf(const char *text)
{
    QJsonObject report = parseJsonText(QByteArray(text))->toObject();
    keepShiftMethodOrder(report, QByteArray(text));
    return report;
}

TEST(ShiftMethods, InTheAnswersOrderWithLenientEntries)
{
    struct Row {
        const char *text;
        QStringList methods; // code:count:amount
    };
    // Numbers held as text are read, and an entry that is not an object counts as zeros: "stcpay":
    // 7 gives 0:0.
    const QList<Row> rows{
        {R"({"by_method": {"transfer": {"count": 1, "amount": 5}, "cash": {"count": "3", "amount": "2.5"}}})",
         {"transfer:1:5", "cash:3:2.5"}},
        {R"({"by_method": {"stcpay": 7, "applepay": {"amount": 1.25}}})", {"stcpay:0:0", "applepay:0:1.25"}},
        {R"({"by_method": {}})", {}},
        {R"({"orders": 2})", {}},
    };
    for (const Row &r : rows) {
        QStringList got;
        for (const ShiftMethod &m : shiftMethods(reportOf(r.text)))
            got.append(m.code + u':' + QString::number(m.count) + u':' + QString::number(m.amount));
        EXPECT_EQ(got, r.methods) << r.text;
    }
    // A report kept without its text (or changed after) still lists every method, the kept ones first.
    QJsonObject changed = reportOf(R"({"by_method": {"visa": {}, "cash": {}}})");
    // The kept order is visa, cash. With visa gone, cash leads and the new card follows, where
    // sorted keys would put card first.
    QJsonObject methods = changed.value("by_method").toObject();
    methods.remove("visa");
    methods.insert("card", QJsonObject());
    changed.insert("by_method", methods);
    QStringList codes;
    for (const ShiftMethod &m : shiftMethods(changed))
        codes.append(m.code);
    EXPECT_EQ(codes, QStringList({"cash", "card"}));
}

} // namespace
