#include "core/json_text.h"

#include <gtest/gtest.h>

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

} // namespace
