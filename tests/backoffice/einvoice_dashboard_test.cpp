// The dashboard's figures and the simulated authority of the development back office: app_dashboard in
// its bounds and per branch, one zatca_invoices row per document with its counter, linking with a code
// accepted once, the profile's checks, the branch status and the self-test.
#include "bo_suite.h"
#include "features/shell/sections.h"
#include "support/einvoice_profile.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Each test works in a tenant of its own with two branches, so its figures and counters start from
// nothing although the process is shared by the suite.
class EinvoiceDashboardTest : public BackOfficeSuite {
protected:
    void SetUp() override
    {
        // Has to come first: it clears the faults that could otherwise hit the requests below.
        BackOfficeSuite::SetUp();
        const testing_support::TenantLogin t = bo().createTenant();
        owner = bo().signIn(t.email, t.password).access;
        mainBranch = insert("branches", QJsonObject{{"name", "الرئيسي"}}).value("id").toString();
        otherBranch = insert("branches", QJsonObject{{"name", "الثاني"}}).value("id").toString();
    }
    // Writes as the new owner and asks for the row as a single object, which is why callers can
    // read its id straight away. A refused insert is recorded as a failure but does not stop the
    // test; the id is then empty.
    QJsonObject insert(const char *table, const QJsonObject &row)
    {
        const testing_support::Reply r = post(u"/rest/v1/"_s + QLatin1String(table), row, owner, representation(true));
        EXPECT_EQ(r.status / 100, 2) << r.raw.toStdString();
        return r.body.toObject();
    }
    testing_support::Reply rpc(const char *name, const QJsonObject &params)
    {
        return post(u"/rest/v1/rpc/"_s + QLatin1String(name), params, owner);
    }
    testing_support::Reply fn(const QJsonObject &params)
    {
        // Works on a copy, and insert replaces a device_id that the caller may have given.
        QJsonObject p = params;
        p.insert("device_id", "test-device");
        return post(u"/functions/v1/zatca-einvoice"_s, p, owner);
    }
    // The caller chooses the sale's id, and the result is the order id from the answer, empty if
    // the sale was refused.
    QString sale(const QString &id, const QString &branch, const QString &method, QJsonArray items, double discount = 0)
    {
        const QJsonObject p{{"id", id}, {"items", items}, {"payment_method", method}, {"branch_id", branch},
                            {"discount_amount", discount}};
        const testing_support::Reply r = rpc("app_submit_sale", QJsonObject{{"p", p}});
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return r.body.toObject().value("order").toObject().value("id").toString();
    }
    // Without a product the line carries just name, quantity and price. A line that is to be
    // returned later needs one, since create_return picks lines by product_id.
    static QJsonObject item(const char *name, int quantity, double price, const char *product = nullptr)
    {
        QJsonObject o{{"name", QString::fromUtf8(name)}, {"quantity", quantity}, {"price", price}};
        if (product)
            o.insert("product_id", QString::fromLatin1(product));
        return o;
    }
    // Bounds go out in UTC with milliseconds, whatever zone the caller's times are in. A null
    // branch asks for the figures of both branches together.
    QJsonObject dashboard(const QDateTime &from, const QDateTime &to, const QJsonValue &branch = QJsonValue::Null)
    {
        const testing_support::Reply r = rpc("app_dashboard", QJsonObject{{"p_from", from.toUTC().toString(Qt::ISODateWithMs)},
                                                                          {"p_to", to.toUTC().toString(Qt::ISODateWithMs)},
                                                                          {"p_branch", branch}});
        EXPECT_EQ(r.status, 200) << r.raw.toStdString();
        return r.body.toObject();
    }
    // The highest counter comes first, so docs[0] is the document issued last; rows without a
    // counter would follow at the end.
    QList<QJsonObject> documents(const QString &branch)
    {
        QList<QJsonObject> out;
        for (const QJsonValue &v : get("/rest/v1/zatca_invoices?select=*&branch_id=eq." + branch + "&order=invoice_counter.desc.nullslast", owner)
                                       .body.toArray())
            out << v.toObject();
        return out;
    }
    // ASSERT needs a void function and leaves only this helper, so the calling test goes on after
    // a failure here.
    void saveProfile(const QString &branch)
    {
        ASSERT_EQ(rpc("zatca_save_profile", QJsonObject{{"p_branch", branch}, {"p", testing_support::einvoiceProfile()}}).status, 200);
    }
    // Switches the simulated authority on or off through a test path that wants the fault token in
    // a header. A test that turns it off has to turn it on again for its later steps.
    void authority(bool reachable)
    {
        const QByteArray body = QJsonDocument(QJsonObject{{"reachable", reachable}}).toJson();
        ASSERT_EQ(bo().requestRaw("POST", "/__test/authority", body,
                                  {{"X-Fault-Token", bo().faultToken().toStdString()}, {"Content-Type", "application/json"}})
                      .status,
                  200);
    }

    // An access token, not an id. insert, rpc and fn pass it on, because post would otherwise act
    // as the demo owner.
    QString owner;
    QString mainBranch;
    QString otherBranch;
};

} // namespace

TEST_F(EinvoiceDashboardTest, DashboardFiguresInTheirBoundsAndPerBranch)
{
    // Worth 2 * 10 + 5 = 25; the next two sales bring 10 - 2 = 8 and 4 * 3 = 12.
    sale("s1", mainBranch, "cash", {item("قهوة", 2, 10, "p1"), item("كعك", 1, 5, "p2")});
    sale("s2", mainBranch, "card", {item("قهوة", 1, 10, "p1")}, 2);
    sale("s3", otherBranch, "cash", {item("شاي", 4, 3, "p3")});
    const testing_support::Reply back = rpc("create_return", QJsonObject{{"p_order", "s1"}, {"p_items", QJsonArray{QJsonObject{{"product_id", "p1"}, {"quantity", 1}}}},
                                                                         {"p_reason", u"تالف"_s}, {"p_shift", QJsonValue::Null}});
    ASSERT_EQ(back.status, 200) << back.raw.toStdString();
    // Read after the sales, so the interval from an hour before to a minute after holds all of
    // them.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const QJsonObject all = dashboard(now.addSecs(-3600), now.addSecs(60));
    EXPECT_EQ(all.value("count").toInt(), 3);
    // Sales are counted after the discount but before returns: the 10 given back for s1 appears
    // only under returns, and the sum stays 45.
    EXPECT_DOUBLE_EQ(all.value("sales").toDouble(), 25 + 8 + 12);
    EXPECT_DOUBLE_EQ(all.value("discounts").toDouble(), 2);
    EXPECT_DOUBLE_EQ(all.value("returns").toDouble(), 10);
    EXPECT_EQ(all.value("returns_count").toInt(), 1);
    // VAT of tax-inclusive prices at 15 %: 45 riyals gross hold 45 - 45 / 1.15.
    EXPECT_NEAR(all.value("vat").toDouble(), 45 - 45 / 1.15, 0.02);
    const QJsonArray pay = all.value("by_payment").toArray();
    ASSERT_EQ(pay.size(), 2);
    // Cash is 25 from s1 plus 12 from s3, again without taking off the return.
    EXPECT_EQ(pay[0].toObject(), (QJsonObject{{"method", "cash"}, {"count", 2}, {"total", 37}}));
    EXPECT_EQ(pay[1].toObject(), (QJsonObject{{"method", "card"}, {"count", 1}, {"total", 8}}));
    const QJsonArray top = all.value("top").toArray();
    ASSERT_EQ(top.size(), 3);
    // The ranking goes by quantity and not by money: 4 teas worth 12 stand before 3 coffees worth
    // 30.
    EXPECT_EQ(top[0].toObject().value("name").toString(), u"شاي"_s);
    EXPECT_EQ(top[0].toObject().value("qty").toDouble(), 4);
    // 2 + 1 coffees at 10 each: neither the returned coffee nor the discount of 2 on s2 lowers a
    // product's figures.
    EXPECT_EQ(top[1].toObject(), (QJsonObject{{"name", u"قهوة"_s}, {"qty", 3}, {"total", 30}}));
    const QJsonArray hours = all.value("by_hour").toArray();
    ASSERT_EQ(hours.size(), 1);
    // Adding the three hours before taking the hour wraps past midnight: 22:30 UTC belongs to hour
    // 1.
    EXPECT_EQ(hours[0].toObject().value("h").toInt(), now.addSecs(3 * 3600).time().hour()); // UTC+3
    EXPECT_DOUBLE_EQ(hours[0].toObject().value("total").toDouble(), 45);

    const QJsonObject branch = dashboard(now.addSecs(-3600), now.addSecs(60), otherBranch);
    EXPECT_EQ(branch.value("count").toInt(), 1);
    EXPECT_DOUBLE_EQ(branch.value("sales").toDouble(), 12);
    // The return belongs to s1, a sale of the main branch, so it must not show here.
    EXPECT_EQ(branch.value("returns_count").toInt(), 0);
    // The interval ends before p_to: sales after it, or before p_from, count nothing.
    const QJsonObject later = dashboard(now.addSecs(3600), now.addSecs(7200));
    EXPECT_EQ(later.value("count").toInt(), 0);
    EXPECT_TRUE(later.value("by_payment").toArray().isEmpty());
    EXPECT_TRUE(later.value("top").toArray().isEmpty());
    EXPECT_EQ(dashboard(now.addSecs(-7200), now.addSecs(-3600)).value("count").toInt(), 0);
    // Malformed bounds are refused.
    EXPECT_EQ(rpc("app_dashboard", QJsonObject{{"p_from", "yesterday"}, {"p_to", "now"}}).status, 400);
}

// One long story whose steps build on each other: save a profile, link the branch, issue invoices,
// then a credit note. Counters and used codes carry over, so moving a step changes the numbers
// expected after it.
TEST_F(EinvoiceDashboardTest, LinkingReportingAndTheDocumentsTable)
{
    // The alert of an unlinked branch leads to the e-invoicing section the client knows.
    bool alerted = false;
    for (const QJsonValue &a : rpc("app_alerts", {{"p_branch", mainBranch}}).body.toArray())
        if (a.toObject().value("type").toString() == "zatca_onboarding") {
            alerted = true;
            // Runs the server's route through the client's own lookup, so a route renamed on one
            // side only fails here.
            EXPECT_EQ(sectionOfRoute(a.toObject().value("route").toString()), u"zatca"_s);
        }
    EXPECT_TRUE(alerted);

    // Without a profile the branch cannot be linked; the refusal's body holds the failed step.
    testing_support::Reply r = fn({{"action", "onboard"}, {"branch_id", mainBranch}, {"otp", "135790"}});
    EXPECT_EQ(r.status, 422);
    QJsonArray steps = r.body.toObject().value("steps").toArray();
    // A single step is listed, the one that failed; nothing after it was tried.
    ASSERT_EQ(steps.size(), 1);
    EXPECT_FALSE(steps[0].toObject().value("ok").toBool());
    EXPECT_TRUE(rpc("zatca_branch_status", {{"p_branch", mainBranch}}).body.toObject().contains("error"));

    // The profile's own checks.
    QJsonObject bad = testing_support::einvoiceProfile();
    // Fifteen digits starting with 3 as they should, but ending in 4 where the number has to end
    // in 3.
    bad.insert("vat_number", "310123456700004");
    r = rpc("zatca_save_profile", {{"p_branch", mainBranch}, {"p", bad}});
    EXPECT_EQ(r.status, 400);
    // Starts from a fresh valid profile, so the building number is the only thing wrong in the
    // second attempt.
    bad = testing_support::einvoiceProfile();
    // Four digits in Arabic-Indic script: a check that takes any Unicode digit would let them
    // through.
    bad.insert("address_building", u"١٢٣٤"_s);
    EXPECT_EQ(rpc("zatca_save_profile", {{"p_branch", mainBranch}, {"p", bad}}).status, 400);
    // The two refused profiles left nothing behind; this has to be asked before the valid one is
    // saved.
    EXPECT_TRUE(fn({{"action", "status"}, {"branch_id", mainBranch}}).body.toObject().value("config").isNull());
    saveProfile(mainBranch);
    EXPECT_EQ(fn({{"action", "status"}, {"branch_id", mainBranch}}).body.toObject().value("config").toObject(),
              testing_support::einvoiceProfile());

    // A five-digit code, or six with a line break after them, is refused; six digits link the branch once.
    EXPECT_EQ(fn({{"action", "onboard"}, {"branch_id", mainBranch}, {"otp", "13579"}}).status, 422);
    // In many regex dialects $ also matches before a final line break, so a check built on it
    // alone would accept this code.
    EXPECT_EQ(fn({{"action", "onboard"}, {"branch_id", mainBranch}, {"otp", "135790\n"}}).status, 422);
    // The same code was sent before there was a profile. That it works now shows that the refused
    // attempt did not use it up.
    r = fn({{"action", "onboard"}, {"branch_id", mainBranch}, {"otp", "135790"}, {"environment", "simulation"}, {"force", false}});
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    EXPECT_TRUE(r.body.toObject().value("ok").toBool());
    for (const QJsonValue &s : r.body.toObject().value("steps").toArray())
        EXPECT_TRUE(s.toObject().value("ok").toBool());
    QJsonObject status = rpc("zatca_branch_status", {{"p_branch", mainBranch}}).body.toObject();
    EXPECT_EQ(status.value("status").toString(), "active");
    EXPECT_EQ(status.value("environment").toString(), "simulation");
    EXPECT_FALSE(status.contains("error"));
    // A missing or misshapen date would parse to an invalid QDateTime.
    EXPECT_TRUE(QDateTime::fromString(status.value("cert_expires_at").toString(), Qt::ISODateWithMs).isValid());
    // Linked again: only with force, and never with a code used before.
    EXPECT_EQ(fn({{"action", "onboard"}, {"branch_id", mainBranch}, {"otp", "246802"}}).status, 409);
    r = fn({{"action", "onboard"}, {"branch_id", mainBranch}, {"otp", "135790"}, {"force", true}});
    EXPECT_EQ(r.status, 422);
    steps = r.body.toObject().value("steps").toArray();
    // Guards last() below, which needs an array that is not empty.
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_FALSE(steps.last().toObject().value("ok").toBool());
    // The 409 above did not spend 246802 either, so with force it links the branch anew.
    EXPECT_EQ(fn({{"action", "onboard"}, {"branch_id", mainBranch}, {"otp", "246802"}, {"force", true}}).status, 200);

    // Each issued invoice is one row with the branch's next counter; the other branch is not linked.
    const QString a = sale("a1", mainBranch, "cash", {item("قهوة", 1, 10, "k1")});
    const QString b = sale("b1", mainBranch, "cash", {item("قهوة", 2, 10)});
    const QString c = sale("c1", otherBranch, "cash", {item("قهوة", 1, 10)});
    EXPECT_EQ(fn({{"action", "issue"}, {"kind", "invoice"}, {"id", a}}).body.toObject().value("status").toString(), "reported");
    // Turned off only for b: it still takes counter 2 and gets its row, but its status is error.
    authority(false);
    EXPECT_EQ(fn({{"action", "issue"}, {"kind", "invoice"}, {"id", b}}).body.toObject().value("status").toString(), "error");
    authority(true);
    EXPECT_EQ(fn({{"action", "issue"}, {"kind", "invoice"}, {"id", c}}).body.toObject().value("status").toString(), "not_onboarded");
    QList<QJsonObject> docs = documents(mainBranch);
    // Stops the test before docs is indexed if a row is missing.
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].value("order_id").toString(), b);
    EXPECT_EQ(docs[0].value("invoice_counter").toInt(), 2);
    EXPECT_EQ(docs[0].value("zatca_status").toString(), "error");
    EXPECT_EQ(docs[0].value("zatca_errors").toArray().size(), 1);
    EXPECT_EQ(docs[0].value("doc_kind").toString(), "invoice");
    EXPECT_EQ(docs[1].value("invoice_counter").toInt(), 1);
    status = rpc("zatca_branch_status", {{"p_branch", mainBranch}}).body.toObject();
    EXPECT_EQ(status.value("counter").toInt(), 2);
    EXPECT_EQ(status.value("reported_24h").toInt(), 1);
    // Of the two documents a is reported and b is pending; having failed only just now, b is not
    // yet overdue.
    EXPECT_EQ(status.value("pending").toInt(), 1);
    EXPECT_EQ(status.value("overdue").toInt(), 0);
    // Sent again: the same row, the same counter.
    EXPECT_EQ(fn({{"action", "issue"}, {"kind", "invoice"}, {"id", b}}).body.toObject().value("status").toString(), "reported");
    docs = documents(mainBranch);
    ASSERT_EQ(docs.size(), 2);
    // A resend keeps counter 2 and does not move on to 3, and it also empties the errors kept from
    // the failed try.
    EXPECT_EQ(docs[0].value("invoice_counter").toInt(), 2);
    EXPECT_EQ(docs[0].value("zatca_status").toString(), "reported");
    EXPECT_TRUE(docs[0].value("zatca_errors").toArray().isEmpty());
    EXPECT_EQ(rpc("zatca_branch_status", {{"p_branch", mainBranch}}).body.toObject().value("pending").toInt(), 0);
    // The refused issue of c left no row under the unlinked branch.
    EXPECT_TRUE(documents(otherBranch).isEmpty());

    // A credit note is one more row of the same chain, marked as such.
    const QJsonObject note = rpc("create_return", QJsonObject{{"p_order", a}, {"p_items", QJsonArray{QJsonObject{{"product_id", "k1"}, {"quantity", 1}}}},
                                                              {"p_reason", u"خطأ"_s}, {"p_shift", QJsonValue::Null}})
                                 .body.toObject();
    // A credit note is issued under its own id, while the row also keeps the id of the order it
    // corrects.
    const QString noteId = note.value("credit_note_id").toString();
    ASSERT_FALSE(noteId.isEmpty()) << QJsonDocument(note).toJson().toStdString();
    EXPECT_EQ(fn({{"action", "issue"}, {"kind", "credit"}, {"id", noteId}}).body.toObject().value("status").toString(), "reported");
    docs = documents(mainBranch);
    ASSERT_EQ(docs.size(), 3);
    EXPECT_EQ(docs[0].value("doc_kind").toString(), "credit");
    EXPECT_EQ(docs[0].value("credit_note_id").toString(), noteId);
    EXPECT_EQ(docs[0].value("order_id").toString(), a);
    // Invoices and credit notes share one sequence, so the note follows b's 2 with 3.
    EXPECT_EQ(docs[0].value("invoice_counter").toInt(), 3);
    EXPECT_EQ(docs[0].value("invoice_number").toString(), note.value("number").toString());
    EXPECT_EQ(rpc("zatca_branch_status", {{"p_branch", otherBranch}}).body.toObject().value("status").toString(), "not_onboarded");

    // The self-test, with and without the authority answering.
    r = fn({{"action", "selftest"}});
    EXPECT_TRUE(r.body.toObject().value("ok").toBool());
    authority(false);
    r = fn({{"action", "selftest"}});
    // Turned on again as soon as the answer is in, ahead of the checks on it.
    authority(true);
    // An unreachable authority is a result of the self-test and not a failed request: the status
    // stays 200 and the body says ok is false, starting with its first step.
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.toObject().value("ok").toBool());
    EXPECT_FALSE(r.body.toObject().value("steps").toArray().first().toObject().value("ok").toBool());
}
