// The invoice list's query on the back office: numbered orders only, newest first, and the search as one
// case-insensitive `or` over invoice number, customer name and order number.
#include "bo_suite.h"

using namespace Qt::StringLiterals;

namespace {

class OrdersSearch : public BackOfficeSuite {
protected:
    // Sells one unit of whichever product comes first, at that product's own name and price. The
    // customer is a JSON value so that a null can be sent. A failed ASSERT leaves this helper
    // alone, and the calling test goes on.
    void sell(const QString &id, const QString &orderNumber, const QJsonValue &customer)
    {
        const QJsonObject product =
            get(u"/rest/v1/products?select=id,name_ar,base_price&limit=1"_s).body.toArray().at(0).toObject();
        const QJsonObject p{{"id", id},
                            {"order_number", orderNumber},
                            {"customer_name", customer},
                            {"items", QJsonArray{QJsonObject{{"product_id", product.value("id")},
                                                             {"name", product.value("name_ar")},
                                                             {"quantity", 1},
                                                             {"price", product.value("base_price")}}}}};
        ASSERT_EQ(post(u"/rest/v1/rpc/app_submit_sale"_s, QJsonObject{{"p", p}}).status, 200);
    }
    // Gives the ids in the answer's order, so callers can check the sorting too. An empty text
    // adds no `or` at all and lists the newest numbered orders, up to 100.
    QStringList search(const QString &q)
    {
        QList<std::pair<const char *, QString>> params{{"select", u"id,invoice_no"_s}, {"invoice_seq", u"not.is.null"_s}};
        if (!q.isEmpty())
            params.append({"or", "(invoice_no.ilike.*" + q + "*,customer_name.ilike.*" + q + "*,order_number.ilike.*" + q + "*)"});
        params.append({"order", u"created_at.desc"_s});
        params.append({"limit", u"100"_s});
        const auto r = get("/rest/v1/orders?" + query(params));
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return column(r, "id");
    }
};

TEST_F(OrdersSearch, OneOrOverThreeColumns)
{
    // The sales are made in this order, so created_at rises from the first to the third and the
    // searches give them back reversed.
    sell(u"search-0000001"_s, u"INV-QA1-000001"_s, u"Nora Salem"_s);
    sell(u"search-0000002"_s, u"INV-QA1-000002"_s, u"هند السبيعي"_s);
    sell(u"search-0000003"_s, u"INV-ZZ9-000003"_s, QJsonValue::Null);

    // Both order numbers hold QA1 in capitals; the third has ZZ9. The newer sale, 2, comes before
    // 1.
    EXPECT_EQ(search(u"qa1"_s), (QStringList{u"search-0000002"_s, u"search-0000001"_s}));
    EXPECT_EQ(search(u"NORA s"_s), QStringList{u"search-0000001"_s});
    EXPECT_EQ(search(u"السبيعي"_s), QStringList{u"search-0000002"_s});
    // This sale has a null customer name, which must not keep the order number from matching.
    EXPECT_EQ(search(u"zz9"_s), QStringList{u"search-0000003"_s});
    EXPECT_TRUE(search(u"nobody"_s).isEmpty());
    // The server's own invoice number is searched too.
    const QString number = get(u"/rest/v1/orders?select=invoice_no&id=eq.search-0000003"_s)
                               .body.toArray().at(0).toObject().value("invoice_no").toString();
    // An empty number would turn the search below into the unfiltered list.
    ASSERT_FALSE(number.isEmpty());
    EXPECT_EQ(search(number.toLower()), QStringList{u"search-0000003"_s});
    const QStringList all = search({});
    // The store may hold other orders, so the total has just a lower bound, while the last sale
    // made must still lead.
    EXPECT_GE(all.size(), 3);
    EXPECT_EQ(all.first(), u"search-0000003"_s);
}

} // namespace
