// The road of one sale through the application's services as the selling screen walks it, end to end
// against the development back office and two network printers on loopback: sign-in, the first PIN,
// the tenant's first sync, a shift, the sale, its upload and e-invoice, the receipt and kitchen ticket,
// and the server's record of it. Then the same with the server gone after the unlock.
#include "app_case.h"

#include "app/checkout.h"
#include "core/api.h"
#include "core/store.h"
#include "core/zatca_qr.h"
#include "printing/printer_service.h"
#include "printing/receipt_doc.h"
#include "services/connectivity_service.h"
#include "services/device_service.h"
#include "services/sales_service.h"
#include "support/stored_ledger.h"
#include "services/shift_service.h"
#include "support/einvoice_profile.h"
#include "support/escpos_decoder.h"
#include "support/printer_listener.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <cmath>

using namespace Qt::StringLiterals;

using testing_support::PrinterListener;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

qint64 halalas(const QJsonValue &v)
{
    return std::llround(numberOf(v) * 100);
}

// Tag -> value of a phase-1 style QR text (one-byte lengths, as short fields have).
QMap<int, QByteArray> tlvFields(const QString &qr)
{
    const QByteArray b = QByteArray::fromBase64(qr.toLatin1());
    QMap<int, QByteArray> out;
    for (int i = 0; i + 2 <= b.size();) {
        const int tag = quint8(b[i]);
        const int len = quint8(b[i + 1]);
        out.insert(tag, b.mid(i + 2, len));
        i += 2 + len;
    }
    return out;
}

// category -> (rate, taxable, tax) in halalas.
QMap<QString, std::tuple<qint64, qint64, qint64>> vatGroups(const QJsonValue &breakdown)
{
    QMap<QString, std::tuple<qint64, qint64, qint64>> out;
    for (const QJsonValue &g : breakdown.toArray()) {
        const QJsonObject o = g.toObject();
        out.insert(o.value("category").toString(),
                   {intOf(o.value("rate")), halalas(o.value("taxable")), halalas(o.value("tax"))});
    }
    return out;
}

class SaleRoadTest : public AppCase {
protected:
    SaleRoadTest() : AppCase(testing_support::BackOfficeProcess::Config{.persistent = true}) {}

    // A new bakery with one branch linked to e-invoicing, three products, no admin PIN yet; the till signs
    // in, sets the first manager PIN, syncs, points its printers at the listeners and opens a shift.
    void SetUp() override
    {
        const testing_support::TenantLogin t = bo.createTenant(QJsonObject{{"name", "مخبز الريحان"}});
        const testing_support::Tokens owner = bo.signIn(t.email, t.password);
        ownerToken = owner.access;
        const QString settingsId = bo.request("GET", "/rest/v1/app_settings?select=id", QJsonValue::Undefined, ownerToken)
                                       .body.toArray().at(0).toObject().value("id").toString();
        ASSERT_EQ(bo.request("PATCH", "/rest/v1/app_settings?id=eq." + settingsId.toStdString(),
                             QJsonObject{{"vat_number", "310987654300003"}, {"address", "طريق الملك فهد، الرياض"}}, ownerToken)
                          .status / 100, 2);
        branch = insert(ownerToken, "branches", QJsonObject{{"name", "الفرع الرئيسي"}}).at(0).toObject().value("id").toString();
        const QJsonArray products = insert(ownerToken, "products", QJsonArray{
            QJsonObject{{"name_ar", "كرواسون"}, {"base_price", 9}, {"track_inventory", true}, {"stock_quantity", 10}},
            QJsonObject{{"name_ar", "حليب أطفال علاجي"}, {"base_price", 48}, {"vat_category", "Z"}, {"tax_rate", 0},
                        {"vat_exemption_code", "VATEX-SA-35"}, {"track_inventory", true}, {"stock_quantity", 5}},
            QJsonObject{{"name_ar", "قهوة مقطرة"}, {"base_price", 14.5}},
        });
        ASSERT_EQ(products.size(), 3);

        start();
        // The bakery's own profile: its receipts and the authority's QR name the seller it gives.
        QJsonObject seller = testing_support::einvoiceProfile();
        seller.insert("business_name", "مخبز الريحان");
        seller.insert("vat_number", "310987654300003");
        const QJsonObject profile{{"p_branch", branch}, {"p", seller}};
        ASSERT_EQ(bo.request("POST", "/rest/v1/rpc/zatca_save_profile", profile, ownerToken).status, 200);
        QJsonObject link{{"device_id", app->api().deviceId()}, {"action", "onboard"}, {"branch_id", branch}, {"otp", "123456"}};
        ASSERT_EQ(bo.request("POST", "/functions/v1/zatca-einvoice", link, ownerToken).status, 200);

        signIn(t.email, t.password, SessionStage::needsAdminPin);
        ASSERT_EQ(runTask(app->session().setAdminPin(u"1357"_s)), ActionResult());
        ASSERT_EQ(app->session().stage(), SessionStage::unlocked);
        settle();
        ASSERT_TRUE(app->device().registered());
        ASSERT_EQ(app->device().branchId(), branch);
        ASSERT_EQ(app->catalog().products().size(), 3);
        // The first fetch ran before the branch was bound; the branch's e-invoicing state comes with the next.
        ASSERT_TRUE(runTask(app->syncNow()));
        ASSERT_TRUE(app->business().zatcaActive());

        PrinterSettings receipt;
        receipt.mode = PrintMode::network;
        receipt.host = u"127.0.0.1"_s;
        receipt.port = receiptPrinter.port();
        runTask(app->printer().save(receipt));
        PrinterSettings kitchen = receipt;
        kitchen.port = kitchenPrinter.port();
        kitchen.paper = 58;
        runTask(app->printer().saveKitchen(kitchen));

        const std::optional<Operator> &op = app->session().activeOperator();
        ASSERT_EQ(runTask(app->shift().open(app->branchId(), op->empId, op->empName, 100.0)), ActionResult());
        ASSERT_TRUE(app->shift().current().has_value());
    }

    const Product &product(const QString &name) const
    {
        for (const Product &p : app->catalog().products())
            if (p.displayName == name)
                return p;
        throw std::runtime_error("no such product");
    }
    CartLine line(const QString &name, int qty) const
    {
        return CartLine::of(product(name), qty);
    }

    CheckoutInput cart() const
    {
        CheckoutInput in;
        in.lines = {line("كرواسون", 3), line("حليب أطفال علاجي", 1), line("قهوة مقطرة", 2)};
        in.paymentMethod = PaymentMethod::cash;
        in.discount = 4.25;
        in.discountType = DiscountType::amount;
        in.amountPaid = 200;
        in.orderType = OrderType::takeaway;
        in.cashierName = app->session().activeOperator()->empName;
        in.branchId = app->branchId();
        return in;
    }

    // The checkout as the selling screen runs it once the cash is taken.
    Sale checkout()
    {
        const CheckoutInput in = cart();
        const Checkout::Result done =
            runTask(Checkout(*app).run(in, [this](const Sale &created) { deviceRecord = created.toJson(); }));
        EXPECT_EQ(done.messages, QStringList());
        if (!done.sale)
            throw std::runtime_error("no sale");
        receiptDoc = ReceiptDoc::fromSale(*done.sale);
        return *done.sale;
    }

    // The QR code read back from the printed receipt by an independent decoder.
    QString printedQr()
    {
        EXPECT_TRUE(receiptPrinter.waitForJobs(1));
        EXPECT_TRUE(kitchenPrinter.waitForJobs(1));
        const testing_support::EscposJob job = testing_support::decodeEscpos(receiptPrinter.jobs().value(0));
        EXPECT_TRUE(job.valid) << job.error.toStdString();
        const QString png = dir.path() + u"/receipt.png"_s;
        EXPECT_TRUE(job.image.save(png));
        QProcess zbar;
        zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, png});
        EXPECT_TRUE(zbar.waitForFinished(30000));
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }

    QJsonObject serverOrder(const QString &id) const
    {
        const QJsonArray rows = bo.request("GET", "/rest/v1/orders?select=*&id=eq." + id.toStdString(),
                                           QJsonValue::Undefined, ownerToken)
                                    .body.toArray();
        return rows.isEmpty() ? QJsonObject() : rows.at(0).toObject();
    }

    // The server's order carries the device's own figures to the halala, and the device's invoice number.
    void expectServerMatches(const Sale &sale)
    {
        const QJsonObject order = serverOrder(sale.id());
        ASSERT_FALSE(order.isEmpty());
        for (const char *key : {"subtotal", "total", "discount_amount", "rounding_amount"})
            EXPECT_EQ(halalas(order.value(key)), halalas(deviceRecord.value(key))) << key;
        EXPECT_EQ(halalas(order.value("tax_amount")), halalas(deviceRecord.value("tax_amount")));
        EXPECT_EQ(vatGroups(order.value("tax_breakdown")), vatGroups(deviceRecord.value("tax_breakdown")))
            << QJsonDocument(order.value("tax_breakdown").toArray()).toJson().toStdString()
            << QJsonDocument(deviceRecord.value("tax_breakdown").toArray()).toJson().toStdString();
        EXPECT_EQ(order.value("order_number").toString(), deviceRecord.value("order_number").toString());
        EXPECT_EQ(order.value("invoice_no"), sale.value("server_invoice_no"));
        EXPECT_EQ(order.value("device_seq"), deviceRecord.value("device_seq"));
    }

    // A tracked product's stock on the server: the sale took its quantity there too.
    double serverStock(const QString &name) const
    {
        return bo.request("GET", "/rest/v1/products?select=stock_quantity&id=eq." + product(name).id.toStdString(),
                          QJsonValue::Undefined, ownerToken)
            .body.toArray().at(0).toObject().value("stock_quantity").toDouble();
    }

    void expectShiftCounts(const Sale &sale)
    {
        const std::optional<QJsonObject> report = runTask(app->shift().report(app->shift().current()->id()));
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(intOf(report->value("orders")), 1);
        EXPECT_EQ(halalas(report->value("sales")), halalas(QJsonValue(sale.total())));
        EXPECT_EQ(halalas(report->value("expected_cash")), 10000 + halalas(QJsonValue(sale.total())));
    }

    void expectDeviceFigures()
    {
        // 3 × 9.00 + 48.00 (zero-rated) + 2 × 14.50 = 104.00 before the 4.25 discount.
        EXPECT_EQ(halalas(deviceRecord.value("total")), 9975);
        const auto groups = vatGroups(deviceRecord.value("tax_breakdown"));
        EXPECT_TRUE(groups.contains("S"));
        EXPECT_TRUE(groups.contains("Z"));
        EXPECT_EQ(std::get<2>(groups.value("Z")), 0);
        EXPECT_EQ(halalas(deviceRecord.value("change_due")), 20000 - 9975);
        EXPECT_EQ(product("كرواسون").stockQuantity, 7);
        EXPECT_EQ(product("حليب أطفال علاجي").stockQuantity, 4);
    }

    QString ownerToken;
    QString branch;
    PrinterListener receiptPrinter;
    PrinterListener kitchenPrinter;
    QJsonObject deviceRecord; // the sale as the device priced it, before the server's answer
    ReceiptDoc receiptDoc;
};

TEST_F(SaleRoadTest, OneSaleOnline)
{
    const Sale sale = checkout();
    expectDeviceFigures();
    EXPECT_EQ(sale.status(), SaleStatus::synced);
    EXPECT_EQ(sale.value("zatca_status").toString(), "reported");
    EXPECT_FALSE(receiptDoc.issuedOffline);
    EXPECT_TRUE(deviceRecord.value("order_number").toString().startsWith("INV-" + *app->device().code() + "-"));
    expectServerMatches(sale);

    // The receipt carries the issued invoice's QR: the device's phase-1 fields with the authority's stamp.
    const QString qr = printedQr();
    ASSERT_FALSE(qr.isEmpty());
    EXPECT_EQ(qr, sale.zatcaQr().value_or(QString()));
    const QMap<int, QByteArray> printed = tlvFields(qr);
    const QMap<int, QByteArray> phase1 = tlvFields(sale.phase1().value_or(QString()));
    for (int tag : {1, 2, 4, 5})
        EXPECT_EQ(printed.value(tag), phase1.value(tag)) << "tag " << tag;
    EXPECT_TRUE(printed.contains(6));
    EXPECT_EQ(phase1.value(2), QByteArray("310987654300003"));

    expectShiftCounts(sale);
    EXPECT_EQ(app->sales().pendingCount(), 0);
    EXPECT_EQ(serverStock("كرواسون"), 7);
    EXPECT_EQ(serverStock("حليب أطفال علاجي"), 4);
    // The next catalogue sync keeps the stock the sale left.
    ASSERT_TRUE(runTask(app->syncNow()));
    EXPECT_EQ(product("كرواسون").stockQuantity, 7);
}

TEST_F(SaleRoadTest, OneSaleWhileTheServerIsGoneGoesUpWhenItReturns)
{
    bo.stop();
    const Sale sale = checkout();
    expectDeviceFigures();
    EXPECT_EQ(sale.status(), SaleStatus::queued);
    EXPECT_FALSE(app->connectivity().online());
    EXPECT_TRUE(receiptDoc.issuedOffline);
    EXPECT_EQ(printedQr(), sale.phase1().value_or(QString("no phase-1 text")));
    EXPECT_EQ(app->sales().pendingCount(), 1);

    // Back online: the probe's answer raises the event that syncs, and the queued sale goes up.
    bo.start();
    const int syncs = syncsStarted;
    ASSERT_TRUE(runTask(app->connectivity().check()));
    ASSERT_TRUE(waitUntil([&] { return sale.status() == SaleStatus::synced && !app->syncing(); }, 60000));
    EXPECT_GT(syncsStarted, syncs);
    EXPECT_EQ(app->lastSyncError(), std::nullopt);
    expectServerMatches(sale);
    expectShiftCounts(sale);
    EXPECT_EQ(serverStock("كرواسون"), 7);
    ASSERT_TRUE(runTask(app->syncNow()));
    EXPECT_EQ(product("كرواسون").stockQuantity, 7);
}

// Offline the receipt waits until the sale's number and ledger are written. When either could not be
// written, the sale is reported as not made, nothing prints for it, it is neither in the ledger nor on
// disk, takes no stock, and its number is not used again.
TEST_F(SaleRoadTest, OfflineASaleThatCouldNotBeStoredPrintsNothingAndIsNotMade)
{
    bo.stop();
    runTask(app->connectivity().check());
    ASSERT_FALSE(app->connectivity().online());
    const QString tenant = *app->catalogSync().tenantId();
    const QString ledger = u"sales_"_s + tenant;
    const struct {
        QString blocked; // the ledger, or the document whose write fails (its temporary file cannot be made)
        QString message;
    } cases[] = {
        {ledger, u"تعذر حفظ الفاتورة على الجهاز (القرص ممتلئ أو لا يقبل الكتابة) — لم يتم البيع، حرّر مساحة ثم حاول مرة أخرى"_s},
        {u"device_"_s + tenant, u"تعذر حفظ عداد الفواتير على الجهاز — لم يُصدر رقم الفاتورة، أعد المحاولة"_s},
    };
    QStringList refused;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.blocked.toStdString());
        const QString blocker = app->store().dir() + QLatin1Char('/') + c.blocked + u".json.tmp"_s;
        std::optional<testing_support::LedgerBlocker> lock;
        if (c.blocked == ledger)
            ASSERT_TRUE(lock.emplace(app->store().dir(), tenant).holding());
        else
            ASSERT_TRUE(QDir().mkpath(blocker));
        const qsizetype jobs = receiptPrinter.jobs().size();
        const qsizetype sales = app->sales().sales().size();
        const double stock = product("كرواسون").stockQuantity;
        refused << DeviceService::invoiceNumber(*app->device().code(), app->device().nextSeq());

        const Checkout::Result done = runTask(Checkout(*app).run(cart()));
        EXPECT_FALSE(done.sale.has_value());
        EXPECT_EQ(done.messages, QStringList{c.message});
        EXPECT_EQ(receiptPrinter.jobs().size(), jobs);
        EXPECT_EQ(app->sales().sales().size(), sales);
        EXPECT_EQ(product("كرواسون").stockQuantity, stock);
        lock.reset();
        QDir(blocker).removeRecursively();
    }

    const Sale made = checkout();
    EXPECT_EQ(made.status(), SaleStatus::queued);
    EXPECT_EQ(testing_support::storedNumbers(app->store().dir(), tenant), QStringList{made.value("invoice_no").toString()});
    EXPECT_FALSE(refused.contains(made.value("invoice_no").toString()));
    // The one receipt printed, laid out while the sale was being stored, is the made sale's.
    EXPECT_EQ(printedQr(), made.phase1().value_or(QString("no phase-1 text")));
    EXPECT_EQ(receiptPrinter.jobs().size(), 1);
}

// Sales whose upload does not get through keep taking their stock when a catalogue sync brings the
// server's own figure (a delivery booked there), and once they are uploaded the stock the next sync
// brings counts them: the shown stock never comes back up on the way.
TEST_F(SaleRoadTest, QueuedSalesKeepTheirStockThroughASyncAndTheUploadNeverGivesItBack)
{
    bo.fault(QJsonObject{{"path", "/rest/v1/rpc/app_submit_sale"}, {"kind", "status"}, {"status", 503}, {"count", 100}});
    checkout();
    checkout();
    ASSERT_EQ(app->sales().pendingCount(), 2);
    EXPECT_EQ(product("كرواسون").stockQuantity, 4);
    const std::string croissant = product("كرواسون").id.toStdString();
    ASSERT_EQ(bo.request("PATCH", "/rest/v1/products?id=eq." + croissant, QJsonObject{{"stock_quantity", 15}}, ownerToken)
                      .status / 100, 2);
    ASSERT_TRUE(runTask(app->syncNow()));
    ASSERT_EQ(app->sales().pendingCount(), 2);
    EXPECT_EQ(app->catalog().productRows().value(product("كرواسون").id)->stockQuantity, 15);
    EXPECT_EQ(product("كرواسون").stockQuantity, 9);
    EXPECT_EQ(product("حليب أطفال علاجي").stockQuantity, 3);

    bo.clearFaults();
    QList<double> shown;
    QObject watch;
    QObject::connect(&app->catalog(), &ProductCatalog::changed, &watch,
                     [&] { shown.append(product("كرواسون").stockQuantity); });
    QObject::connect(&app->catalog(), &ProductCatalog::stockChanged, &watch,
                     [&] { shown.append(product("كرواسون").stockQuantity); });
    runTask(app->sales().flush());
    ASSERT_EQ(app->sales().pendingCount(), 0);
    EXPECT_EQ(serverStock("كرواسون"), 9);
    ASSERT_TRUE(runTask(app->syncNow()));
    EXPECT_EQ(app->catalog().productRows().value(product("كرواسون").id)->stockQuantity, 9);
    EXPECT_TRUE(app->sales().uncountedStock().isEmpty());
    ASSERT_TRUE(runTask(app->syncNow()));
    EXPECT_EQ(product("كرواسون").stockQuantity, 9);
    EXPECT_EQ(product("حليب أطفال علاجي").stockQuantity, 3);
    EXPECT_FALSE(shown.isEmpty());
    for (const double s : std::as_const(shown))
        EXPECT_EQ(s, 9);
}

} // namespace
