#pragma once
// A sale record: the JSON map that is stored on the device and uploaded, read through lenient getters.
// Copies of a Sale share one map, so the ledger, the selling screen and a dialog all see later writes.
#include "data/sale_choices.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

enum class SaleStatus { queued, synced, failed };

// The name stored under "status".
QString saleStatusName(SaleStatus s);

// An e-invoice status the authority has settled: "reported", "cleared", or either with warnings. An invoice
// in one of them is not sent again.
bool isFinalZatcaStatus(const std::optional<QString> &status);

class Sale {
public:
    // A new, empty record.
    Sale();
    // A record holding a copy of the map.
    static Sale fromJson(const QJsonObject &json);
    // The fixed sale of the kitchen printer's test print, stamped with now as local time.
    static Sale demo(const QDateTime &now);

    // The shared map itself (copy it to keep a snapshot).
    const QJsonObject &toJson() const { return *_json; }
    QJsonValue value(const QString &key) const { return _json->value(key); }
    // Writes go into the shared map; every holder of this record sees them.
    void set(const QString &key, const QJsonValue &value) { _json->insert(key, value); }

    // Whether the two share one map: the same record, however its fields changed since.
    bool sameRecord(const Sale &other) const { return _json == other._json; }
    QString id() const;
    SaleStatus status() const;
    bool pendingUpload() const;
    // The instant of "issued_at"; now when it is missing or does not parse.
    QDateTime issuedAt(const QDateTime &now) const;
    double total() const;
    double subtotal() const;
    double vat() const;
    double discount() const;
    double discountNet() const;
    double linesNet() const;
    double rounding() const;
    QList<QJsonObject> breakdown() const;
    QList<QJsonObject> items() const;
    // Cash when the method is missing or is not one the till knows (the upload sends the stored word as
    // it is, so the server judges it).
    PaymentMethod paymentMethod() const;
    // The stored word; takeaway when missing.
    QString orderType() const;
    std::optional<QString> cashier() const;
    std::optional<QString> customerName() const;
    // The server's number once it has one, else the device's; empty when neither is there.
    QString invoiceNo() const;
    std::optional<QString> zatcaQr() const;
    std::optional<QString> phase1() const;
    std::optional<double> amountPaid() const;
    std::optional<double> changeDue() const;
    std::optional<QJsonObject> buyer() const;
    std::optional<QString> lastError() const;
    bool cleared() const;
    // A company invoice that must not be handed over until the authority has cleared it.
    bool b2bAwaitingClearance(bool zatcaActive) const;
    // The parameter object of app_submit_sale: every key present, JSON null where the sale has no value.
    // Line nets, VAT and totals are not sent: the server prices the sale itself.
    QJsonObject submitPayload() const;

private:
    explicit Sale(QJsonObject json);
    std::shared_ptr<QJsonObject> _json;
};
