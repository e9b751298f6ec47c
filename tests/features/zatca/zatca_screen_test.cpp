// The e-invoicing screen against the development back office and its simulated authority: the field
// checks, saving the profile, linking with a one-time code (and re-linking with force), the self-test,
// refusals with their steps, the documents sent and re-sending one, and the page without a branch.
#include "../back_office_case.h"

#include "build_config.h"
#include "core/api.h"
#include "core/pricing.h"
#include "core/format.h"
#include "features/zatca/zatca_body.h"
#include "features/zatca/zatca_doc_card.h"
#include "features/zatca/zatca_fields.h"
#include "features/zatca/zatca_screen.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "support/einvoice_profile.h"
#include "ui/busy_button.h"
#include "ui/empty_state.h"
#include "ui/labeled_field.h"
#include "ui/stat_tile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QUrl>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

// Tests the e-invoicing page from its pure rules for fields, codes and document rows up to full
// runs against the back office. In those runs ZatcaTest opens the section, acts through the page
// body and compares what the page, the snacks and the server say. A refresh needs loaded() and an
// action needs idle() before the results are read, while the busy state is checked right after the
// click. Requests made with the owner token go past the app, to prepare the server or to read what
// it stored. The long tests build on their own earlier steps: profile, link, sales, then re-link.
TEST(ZatcaFields, ChecksOfTheProfileAndTheCode)
{
    struct Case {
        const char *key;
        QString value;
        // No value means that the field passes; otherwise this is the exact message expected for
        // it.
        std::optional<QString> message;
    };
    // Blank is treated field by field: the short address may be left out, the building number and
    // business name say they are required, and the VAT number answers with its own rule. Spaces
    // around a short address and lower-case letters pass.
    const std::vector<Case> cases{
        {"short_address", u"RRRD2929"_s, std::nullopt},
        {"short_address", u" abcd1234 "_s, std::nullopt},
        {"short_address", QString(), std::nullopt},
        {"short_address", u"RR2929"_s, u"4 حروف + 4 أرقام"_s},
        {"short_address", u"RRRD292"_s, u"4 حروف + 4 أرقام"_s},
        {"short_address", u"RRRD٢٩٢٩"_s, u"4 حروف + 4 أرقام"_s},
        {"address_building", u"1234"_s, std::nullopt},
        {"address_building", u"١٢٣٤"_s, u"4 أرقام"_s}, // Arabic-Indic digits are not ASCII digits
        {"address_building", u"123"_s, u"4 أرقام"_s},
        {"address_building", u"  "_s, u"مطلوب"_s},
        {"address_postal", u"12345"_s, std::nullopt},
        {"address_postal", u"1234a"_s, u"5 أرقام"_s},
        {"cr_number", u"1010123456"_s, std::nullopt},
        {"cr_number", u"101012345"_s, u"10 أرقام"_s},
        {"vat_number", u"310123456700003"_s, std::nullopt},
        {"vat_number", u"310123456700004"_s, u"الرقم الضريبي 15 رقم يبدأ وينتهي بـ 3"_s},
        {"vat_number", u"31012345670003"_s, u"الرقم الضريبي 15 رقم يبدأ وينتهي بـ 3"_s},
        {"vat_number", QString(), u"الرقم الضريبي 15 رقم يبدأ وينتهي بـ 3"_s},
        {"business_name", QString(), u"مطلوب"_s},
        {"address_city", u"الرياض"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const ZatcaField *f = findZatcaField(QString::fromLatin1(c.key));
        ASSERT_NE(f, nullptr) << c.key;
        EXPECT_EQ(validateZatcaField(*f, c.value), c.message) << c.key << " " << c.value.toStdString();
    }
    QStringList keys;
    for (const ZatcaField &f : zatcaFields())
        keys << f.key;
    // The order counts as well as the keys, since the lists are compared position by position.
    EXPECT_EQ(keys, (QStringList{"business_name", "vat_number", "cr_number", "branch_name", "short_address", "address_building",
                                 "address_postal", "address_street", "address_district", "address_city"}));
    // A code is exactly six ASCII digits: five, seven, a letter among them or Arabic-Indic digits
    // all fail.
    for (const auto &[code, ok] : std::vector<std::pair<QString, bool>>{
             {u"123456"_s, true}, {u"12345"_s, false}, {u"1234567"_s, false}, {u"١٢٣٤٥٦"_s, false}, {u"12a456"_s, false}})
        EXPECT_EQ(isZatcaOtp(code), ok) << code.toStdString();
}

TEST(ZatcaDocs, MessagesAndLines)
{
    // The row is uneven on purpose: a counter that is no number, a total sent as text, and errors
    // in four shapes, so each fallback of the card gets used.
    const QJsonObject row{{"id", "z1"},
                          {"invoice_counter", "x"},
                          {"zatca_errors", QJsonArray{QJsonObject{{"message", "bad hash"}, {"code", "E1"}}, QJsonObject{{"code", "E2"}},
                                                      QJsonObject{{"level", 3}}, "plain"}},
                          {"zatca_warnings", QJsonArray{QJsonObject{{"message", "late"}}}},
                          {"total", "23"},
                          {"doc_kind", "credit"},
                          {"created_at", "2026-12-15T07:00:00Z"},
                          {"zatca_status", "rejected"}};
    // Errors come before warnings. An entry gives its message, else its code, else its whole JSON,
    // and a plain string stands as it is.
    EXPECT_EQ(ZatcaDocCard::messagesOf(row), (QStringList{"bad hash", "E2", "{\"level\":3}", "plain", "late"}));
    EXPECT_TRUE(ZatcaDocCard::messagesOf({{"zatca_errors", "not a list"}}).isEmpty());
    // A counter that cannot be read shows as 0.
    EXPECT_EQ(ZatcaDocCard::counterText(row), u"#0"_s);
    // The time is shown three hours ahead of UTC, so 07:00Z reads 10:00, and the text total "23"
    // gets its two decimals.
    EXPECT_EQ(ZatcaDocCard::detailText(row), u"إشعار دائن • 23.00 ⃁ • "_s + ltr(u"2026-12-15  10:00"_s));
    // A rejected document gets a hint in place of a resend button; signed and error are the states
    // tried here that can be sent again.
    EXPECT_FALSE(ZatcaDocCard::canResend(row));
    EXPECT_TRUE(ZatcaDocCard::canResend({{"zatca_status", "signed"}}));
    EXPECT_TRUE(ZatcaDocCard::canResend({{"zatca_status", "error"}}));
    ZatcaDocCard card(row, [] {});
    EXPECT_EQ(card.resendButton(), nullptr);
    EXPECT_NE(card.findChild<QLabel *>("rejectedHint"), nullptr);
    EXPECT_EQ(card.findChild<QLabel *>("docMessages")->text(), u"bad hash\nE2\n{\"level\":3}\nplain\nlate"_s);
}

namespace {

class ZatcaTest : public BackOfficeScreenCase {
protected:
    void SetUp() override
    {
        BackOfficeScreenCase::SetUp();
        // Access token of a sign-in made directly at the back office, apart from the app's own
        // session.
        owner = app.bo.signInDemo().access;
    }

    ZatcaScreen *open()
    {
        auto *s = openSection<ZatcaScreen>("zatca");
        EXPECT_NE(s, nullptr);
        EXPECT_TRUE(loaded(s));
        return s;
    }
    bool loaded(ZatcaScreen *s)
    {
        // The body and view are tested for null first because the screen has neither while no
        // branch is chosen.
        return waitUntil([&] { return s->body() && s->view() && !s->view()->loading(); });
    }
    bool idle(ZatcaBody *b)
    {
        // busy() holds the name of the running action and is empty between actions. Thirty seconds
        // leave room for actions that go through several steps at the server.
        return waitUntil([&] { return b->busy().isEmpty(); }, 30000);
    }
    void fill(ZatcaBody *b, const QJsonObject &profile)
    {
        // A key missing from the profile reads as an empty string, so its field is cleared and not
        // left with old text.
        for (const ZatcaField &f : zatcaFields())
            b->field(f.key)->setText(profile.value(f.key).toString());
    }
    // Switches the simulated authority on or off while the back office itself keeps answering. The
    // raw request is used because the call has to carry the fault token as a header.
    void authority(bool reachable)
    {
        const testing_support::Reply r = app.bo.requestRaw(
            "POST", "/__test/authority", QJsonDocument(QJsonObject{{"reachable", reachable}}).toJson(),
            {{"X-Fault-Token", app.bo.faultToken().toStdString()}, {"Content-Type", "application/json"}});
        ASSERT_EQ(r.status, 200);
    }
    // The branch's state as the server holds it, read without the app, so a check on it does not
    // depend on what the page shows. A branch must be chosen, as the optional is dereferenced.
    QJsonObject branchStatus()
    {
        const QString branch = *services().branchId();
        return app.bo.request("POST", "/rest/v1/rpc/zatca_branch_status", QJsonObject{{"p_branch", branch}}, owner).body.toObject();
    }
    // The confirm button of the question shown now (earlier dialogs may linger hidden until deleted).
    QPushButton *confirmButton()
    {
        QPushButton *found = nullptr;
        waitUntil([&] {
            // The search goes on after a hit, so the last visible button is the one returned; null
            // means that none showed up in time.
            for (QPushButton *b : window.findChildren<QPushButton *>("confirmOk"))
                if (b->isVisible())
                    found = b;
            return found != nullptr;
        });
        return found;
    }
    void link(ZatcaBody *b, const QString &code)
    {
        b->otpField()->setText(code);
        b->linkButton()->click();
    }
    // Makes a one-line cash sale and uploads it at once, so the server has been sent it by the
    // time this returns. The invoice number is taken first because the sale is created with it.
    // The catalog must hold at least one product for first().
    Sale sell()
    {
        const InvoiceNumber taken = runTask(services().device().takeSeq());
        CheckoutInput in;
        CartLine l;
        const Product p = catalog().products().first();
        l.productId = p.id;
        l.name = p.displayName;
        l.base = unitPrice(12.0, true, VatCategory::standard, std::nullopt);
        l.unit = l.base;
        l.qty = 1;
        in.lines = {l};
        in.paymentMethod = PaymentMethod::cash;
        in.orderType = OrderType::takeaway;
        in.branchId = services().branchId();
        const Sale sale = runTask(services().sales().create(*services().device().id(), in, taken,
                                                            business().seller()));
        runTask(services().sales().upload(sale, std::chrono::milliseconds(5000)));
        return sale;
    }
    // The window tall enough for the whole page, for a screenshot.
    void shoot(const QString &name)
    {
        // The shell is resized by hand each time along with the window, and events are processed
        // so that the new layout is in place before the picture. The usual size is restored for
        // the steps that follow.
        window.resize(1366, 1900);
        shell->resize(window.size());
        QCoreApplication::processEvents();
        screenshot(name);
        window.resize(1366, 820);
        shell->resize(window.size());
    }
    void setDark() { testing_support::useTheme(Brightness::dark); }

    QString owner;
};

} // namespace

TEST_F(ZatcaTest, WithoutAProfileLinkingIsOffAndTheSelfTestRuns)
{
    ZatcaScreen *s = open();
    ZatcaBody *b = s->body();
    EXPECT_FALSE(b->data().active());
    // No saved profile is the reason that linking is off and the note asks to save first; the
    // self-test does not depend on it.
    EXPECT_FALSE(b->data().config);
    EXPECT_EQ(b->findChild<QLabel *>("statusTitle")->text(), u"الفرع غير مربوط بعد"_s);
    EXPECT_EQ(b->findChild<QLabel *>("statusLine")->text(),
              u"كل فاتورة تُصدر الآن برمز QR (المرحلة الأولى). أكمل الخطوتين بالأسفل لتنرسل الفواتير للهيئة تلقائياً."_s);
    EXPECT_EQ(b->findChild<ui::StatTile *>("pendingTile"), nullptr);
    EXPECT_TRUE(b->documents().isEmpty());
    EXPECT_FALSE(b->linkButton()->isEnabled());
    EXPECT_EQ(b->linkButton()->label(), u"ربط الفرع"_s);
    ASSERT_NE(b->findChild<QLabel *>("saveFirstNote"), nullptr);
    EXPECT_EQ(b->findChild<QLabel *>("saveFirstNote")->text(), u"احفظ البيانات الضريبية أولاً."_s);
    EXPECT_TRUE(b->selftestButton()->isEnabled());
    EXPECT_TRUE(b->field("vat_number")->text().isEmpty());
    EXPECT_TRUE(b->findChild<QLabel *>("onboardSteps")->text().contains(ltr(QUrl(QString::fromUtf8(build::portalUrl)).host())));
    shoot("zatca_not_linked_light");

    b->selftestButton()->click();
    // Read straight after the click, before the event loop can finish the run: the action must
    // mark itself busy and disable the buttons at once.
    EXPECT_EQ(b->busy(), u"selftest"_s);
    EXPECT_FALSE(b->saveButton()->isEnabled());
    EXPECT_FALSE(b->selftestButton()->isEnabled());
    ASSERT_TRUE(idle(b));
    EXPECT_TRUE(waitSnack(u"نجح الاختبار على بيئة الهيئة ✓"_s));
    ASSERT_TRUE(b->steps());
    EXPECT_EQ(b->steps()->size(), 4);
    EXPECT_EQ(b->findChildren<QWidget *>("stepRow").size(), 4);

    // A refused link is kept as the branch's last error (made here as the server's owner would).
    const QJsonObject refused{{"device_id", "x"}, {"action", "onboard"}, {"branch_id", *services().branchId()}, {"otp", "123456"}};
    // The code has the right shape, but the branch has no saved profile, and the server answers
    // 422. stepsOf() still reads the step from that refusal.
    const testing_support::Reply r = app.bo.request("POST", "/functions/v1/zatca-einvoice", refused, owner);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(ZatcaBody::stepsOf(r.body).size(), 1);
    // The refusal happened outside the page, so it shows only after the status is read again.
    s->refresh();
    ASSERT_TRUE(loaded(s));
    ASSERT_NE(s->body()->findChild<QLabel *>("lastErrorNote"), nullptr);
    EXPECT_TRUE(s->body()->findChild<QLabel *>("lastErrorNote")->text().startsWith(u"آخر خطأ: "_s));
    setDark();
    s->refresh();
    ASSERT_TRUE(loaded(s));
    shoot("zatca_not_linked_dark");
}

TEST_F(ZatcaTest, SaveLinkSyncDocumentsAndRelink)
{
    ZatcaScreen *s = open();
    ZatcaBody *b = s->body();
    QJsonObject profile = testing_support::einvoiceProfile();
    // One wrong field is enough to stop the save: the Arabic-Indic building number gets its
    // message beside the field, and busy() stays empty.
    profile.insert("address_building", u"١٢٣٤"_s);
    fill(b, profile);
    b->saveButton()->click();
    EXPECT_EQ(b->field("address_building")->errorText(), u"4 أرقام"_s);
    EXPECT_TRUE(b->busy().isEmpty());
    EXPECT_EQ(branchStatus().value("status").toString(), u"not_onboarded"_s);

    b->field("address_building")->setText(u"1234"_s);
    // Ticking this box is what makes the saved invoice types "1100".
    b->b2bBox()->setChecked(true);
    b->saveButton()->click();
    EXPECT_EQ(b->busy(), u"save"_s);
    ASSERT_TRUE(idle(b));
    EXPECT_TRUE(waitSnack(u"تم حفظ البيانات الضريبية"_s));
    ASSERT_TRUE(b->data().config);
    EXPECT_EQ(b->data().config->value("invoice_types").toString(), u"1100"_s);
    EXPECT_EQ(b->data().config->value("short_address").toString(), u"RRRD2929"_s);
    EXPECT_TRUE(b->linkButton()->isEnabled());

    // The code's rule comes first: five digits go nowhere.
    link(b, u"12345"_s);
    EXPECT_TRUE(waitSnack(u"رمز OTP: 6 أرقام من بوابة فاتورة"_s));
    EXPECT_TRUE(b->busy().isEmpty());
    EXPECT_FALSE(b->steps());
    // The field takes ASCII digits only, six at most.
    b->otpField()->edit()->clear();
    // The letter and the Arabic-Indic digit are dropped, and of 4567 only 456 still fits after
    // 123, which leaves 123456.
    QTest::keyClicks(b->otpField()->edit(), u"12a3"_s);
    b->otpField()->edit()->insert(u"٤"_s);
    QTest::keyClicks(b->otpField()->edit(), u"4567"_s);
    EXPECT_EQ(b->otpField()->text(), u"123456"_s);

    ASSERT_FALSE(business().zatcaActive());
    // Index 1 is the simulation environment, as the status line confirms below; index 0, used for
    // the re-link, is production.
    b->environmentBox()->setCurrentIndex(1);
    b->linkButton()->click();
    EXPECT_EQ(b->busy(), u"onboard"_s);
    ASSERT_TRUE(idle(b));
    EXPECT_TRUE(waitSnack(u"تم ربط الفرع بمنصة فاتورة ✓"_s));
    ASSERT_TRUE(b->steps());
    for (const QJsonObject &step : *b->steps())
        EXPECT_TRUE(step.value("ok").toBool()) << step.value("step").toString().toStdString();
    // A code works once, so a successful link empties the field. A dismissed question further down
    // keeps it, as that code was not used.
    EXPECT_TRUE(b->otpField()->text().isEmpty());
    EXPECT_TRUE(b->data().active());
    EXPECT_EQ(b, s->body()); // the page and its state stayed through the reload
    // The rest of the app must know of the link as well, not just this page.
    EXPECT_TRUE(business().zatcaActive());
    EXPECT_EQ(b->linkButton()->label(), u"إعادة الربط"_s);
    EXPECT_TRUE(b->findChild<QLabel *>("statusLine")->text().startsWith(u"البيئة: المحاكاة (تجريبية) • 0 مستند في السلسلة • الشهادة حتى "_s));
    EXPECT_TRUE(b->findChild<ui::EmptyState *>());

    // A sale of the linked branch is reported and listed.
    sell();
    sell();
    s->refresh();
    ASSERT_TRUE(loaded(s));
    b = s->body();
    ASSERT_EQ(b->documents().size(), 2);
    // The newest document comes first, so after two sales the first card is number 2.
    EXPECT_EQ(ZatcaDocCard::counterText(b->documents()[0]->row()), u"#2"_s);
    EXPECT_EQ(b->documents()[0]->row().value("zatca_status").toString(), u"reported"_s);
    EXPECT_EQ(b->documents()[0]->resendButton(), nullptr);
    EXPECT_EQ(b->findChild<ui::StatTile *>("reportedTile")->value(), u"2"_s);
    EXPECT_EQ(b->findChild<QLabel *>("overdueNote"), nullptr);
    shoot("zatca_linked_light");

    // Re-linking asks first; a dismissed question sends nothing.
    b->environmentBox()->setCurrentIndex(0);
    link(b, u"654321"_s);
    auto *question = shown<ui::ModalDialog>();
    ASSERT_NE(question, nullptr);
    question->reject();
    ASSERT_TRUE(idle(b));
    // The steps of the first link are gone, and none took their place, because nothing was sent.
    EXPECT_FALSE(b->steps());
    EXPECT_EQ(b->otpField()->text(), u"654321"_s);
    // Confirmed, it sends force: the server refuses a re-link without it.
    b->linkButton()->click();
    QPushButton *ok = confirmButton();
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(idle(b));
    EXPECT_TRUE(waitSnack(u"تم ربط الفرع بمنصة فاتورة ✓"_s));
    // Asked of the server, to show that the environment chosen for the re-link was really applied
    // there.
    EXPECT_EQ(branchStatus().value("environment").toString(), u"production"_s);

    // The same code again: refused with the steps of the refusal shown.
    link(b, u"654321"_s);
    ok = confirmButton();
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(idle(b));
    EXPECT_TRUE(waitSnack(u"تعذر الربط — راجع الخطوات"_s));
    ASSERT_TRUE(b->steps());
    ASSERT_FALSE(b->steps()->isEmpty());
    EXPECT_FALSE(b->steps()->last().value("ok").toBool());
    EXPECT_TRUE(b->findChildren<QLabel *>("stepText").last()->text().contains(u"الرمز مستخدم"_s));
    setDark();
    s->refresh();
    ASSERT_TRUE(loaded(s));
    shoot("zatca_linked_dark");

    // Offline, the code's rule still comes before the connection's.
    goOffline();
    // Two refusals with their order fixed: three digits fail on the code's form even offline, and
    // only a well-formed code gets as far as the connection. No question has to be confirmed
    // before that second refusal.
    link(s->body(), u"123"_s);
    EXPECT_TRUE(waitSnack(u"رمز OTP: 6 أرقام من بوابة فاتورة"_s));
    link(s->body(), u"777777"_s);
    EXPECT_TRUE(waitSnack(u"الربط يحتاج إنترنت"_s));
}

TEST_F(ZatcaTest, ResendingADocumentShowsItsStatus)
{
    const QString branch = *services().branchId();
    // Profile and link are made directly at the server, in this order because linking needs the
    // saved profile. The app took no part in it, so it syncs before it sells.
    ASSERT_EQ(app.bo.request("POST", "/rest/v1/rpc/zatca_save_profile", QJsonObject{{"p_branch", branch}, {"p", testing_support::einvoiceProfile()}}, owner).status, 200);
    const QJsonObject onboard{{"device_id", "x"}, {"action", "onboard"}, {"branch_id", branch}, {"otp", "246810"}};
    ASSERT_EQ(app.bo.request("POST", "/functions/v1/zatca-einvoice", onboard, owner).status, 200);
    ASSERT_TRUE(runTask(services().syncNow()));
    // The authority goes away only after the link, which needs it. The sales still reach the back
    // office, and their documents wait with an error status.
    authority(false);
    sell();
    sell();
    ZatcaScreen *s = open();
    ZatcaBody *b = s->body();
    ASSERT_EQ(b->documents().size(), 2);
    ZatcaDocCard *newest = b->documents()[0];
    EXPECT_EQ(newest->row().value("zatca_status").toString(), u"error"_s);
    ASSERT_NE(newest->resendButton(), nullptr);
    EXPECT_EQ(ZatcaDocCard::messagesOf(newest->row()), (QStringList{u"منصة فاتورة لا ترد — يعاد الإرسال"_s}));
    EXPECT_EQ(b->findChild<ui::StatTile *>("pendingTile")->value(), u"2"_s);
    authority(true);
    newest->resendButton()->click();
    // The card being sent shows dots, while the other card's button and the link button are
    // disabled: one action at a time. This is read before the event loop can finish the resend.
    EXPECT_EQ(newest->resendButton()->text(), u"..."_s);
    EXPECT_FALSE(b->documents()[1]->resendButton()->isEnabled());
    EXPECT_FALSE(b->linkButton()->isEnabled());
    ASSERT_TRUE(idle(b));
    EXPECT_TRUE(waitSnack(u"مُبلّغة للهيئة"_s));
    // The cards are taken from the body again, as the old pointer may not outlive the reload of
    // the list.
    ASSERT_EQ(b->documents().size(), 2);
    EXPECT_EQ(b->documents()[0]->row().value("zatca_status").toString(), u"reported"_s);
    EXPECT_EQ(b->documents()[0]->resendButton(), nullptr);

    // A status without a label reads "تم".
    app.bo.fault({{"path", "/functions/v1/zatca-einvoice"}, {"kind", "status"}, {"status", 200}, {"text", "{\"status\":\"queued_x\"}"}});
    b->documents()[1]->resendButton()->click();
    ASSERT_TRUE(idle(b));
    EXPECT_TRUE(waitSnack(u"تم"_s));
}

TEST_F(ZatcaTest, StatusTilesB2bNoteAndTheCertificateLine)
{
    ZatcaData data;
    data.status = {{"status", "active"}, {"environment", "production"}, {"counter", 57}, {"cert_expires_at", "not a time"},
                   {"reported_24h", 4}, {"pending", 1}, {"overdue", 0}, {"rejected", 0}};
    data.config = testing_support::einvoiceProfile();
    // Without saved invoice types the business box starts unticked, which is the saved choice that
    // the note is compared with below.
    data.config->remove("invoice_types");
    // The page gets a reload that does nothing, so the data changes only through setData() and no
    // server answer can replace it.
    auto noReload = []() -> QCoro::Task<> { co_return; };
    auto *b = new ZatcaBody(services(), *services().branchId(), data, noReload, shell);
    // An unreadable expiry is left out rather than shown as today's date.
    EXPECT_EQ(b->findChild<QLabel *>("statusLine")->text(), u"البيئة: الإنتاج (فواتير حقيقية) • 57 مستند في السلسلة"_s);
    // A count of zero leaves the tile without an accent; later, with 3 overdue and 1 rejected,
    // both turn red.
    EXPECT_EQ(b->findChild<ui::StatTile *>("overdueTile")->property("accent").toString(), QString());
    EXPECT_EQ(b->findChild<ui::StatTile *>("rejectedTile")->property("accent").toString(), QString());
    EXPECT_EQ(b->findChild<QLabel *>("overdueNote"), nullptr);
    const QString relink = u" تغيير هذا الخيار يحتاج إعادة الربط برمز OTP جديد."_s;
    EXPECT_FALSE(b->b2b());
    EXPECT_FALSE(b->b2bNote()->text().contains(relink));
    // The warning about linking again is shown while the box differs from the saved choice:
    // ticking adds it, and unticking takes it away again.
    b->b2bBox()->setChecked(true);
    EXPECT_TRUE(b->b2bNote()->text().endsWith(relink));
    b->b2bBox()->setChecked(false);
    EXPECT_FALSE(b->b2bNote()->text().contains(relink));
    EXPECT_EQ(b->field("business_name")->text(), data.config->value("business_name").toString());

    data.status.insert("overdue", 3);
    data.status.insert("rejected", 1);
    data.status.insert("cert_expires_at", "2027-12-15T20:30:00Z");
    data.invoices = {QJsonObject{{"id", "r1"}, {"invoice_counter", 3}, {"zatca_status", "error"}}};
    // New data goes into the same body, and the tiles, the note and the status line must all
    // follow it.
    b->setData(data);
    EXPECT_EQ(b->findChild<ui::StatTile *>("overdueTile")->property("accent").toString(), QColor(0xC0, 0x39, 0x2B).name());
    EXPECT_EQ(b->findChild<ui::StatTile *>("rejectedTile")->property("accent").toString(), QColor(0xC0, 0x39, 0x2B).name());
    ASSERT_NE(b->findChild<QLabel *>("overdueNote"), nullptr);
    EXPECT_TRUE(b->findChild<QLabel *>("overdueNote")->text().startsWith(u"\u26A0\uFE0F فيه فواتير"_s));
    EXPECT_TRUE(b->findChild<QLabel *>("statusLine")->text().endsWith(u" • الشهادة حتى "_s + ltr(u"2027-12-15"_s)));
    // A document without an order or credit-note id cannot be sent again: the button does nothing.
    ASSERT_EQ(b->documents().size(), 1);
    // Called directly, past any button. The row has an error status but nothing to send it by, so
    // the call must end with no action left running and no snack.
    runTask(b->resend(b->documents()[0]->row()));
    EXPECT_TRUE(b->busy().isEmpty());
    EXPECT_TRUE(snacks.messages().isEmpty()) << snacks.messages().join(u" | "_s).toStdString();
}

TEST(ZatcaNoBranch, AsksForABranchAndLoadsNothing)
{
    // This test has no fixture, so it sets the direction and builds the app and window itself.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    testing_support::AppHarness app;
    // The PIN given here is the one that unlocks the app below.
    const testing_support::TenantLogin t = app.bo.createTenant(QJsonObject{{"admin_pin", "2468"}});
    ASSERT_EQ(runTask(app.services().session().login(t.email, t.password)), ActionResult());
    app.unlock(u"2468"_s);
    // The condition the whole test rests on: after this login no branch is chosen.
    ASSERT_FALSE(app.services().branchId());
    QWidget window;
    auto *s = new ZatcaScreen(app.services(), &window);
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(s->view(), nullptr);
    EXPECT_EQ(s->body(), nullptr);
    auto *empty = s->findChild<ui::EmptyState *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), u"اختر الفرع أولاً"_s);
    EXPECT_EQ(empty->message(), u"من الإعدادات ← الفرع"_s);
    // Replies still in flight would be found under the api object, so an empty list shows that
    // opening the page sent no request that is still waiting.
    EXPECT_TRUE(app.services().api().findChildren<QNetworkReply *>().isEmpty());
    // Refreshing without a branch must not start a load either, so there is still no view.
    s->refresh();
    EXPECT_EQ(s->view(), nullptr);
}
