#pragma once
// A sale record: the JSON map that is stored on the device and uploaded, read through lenient getters.
// Copies of a Sale share one record, so the ledger, the selling screen and a dialog all see later writes.
// A till holds thousands of them: the record keeps the map as its compact JSON text (a fraction of a
// parsed map's size) with the few fields its lists and counters read on every change taken out typed;
// the rest is parsed from the text when it is read.
#include "data/sale_choices.h"

#include <QByteArray>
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
    // A record holding this stored JSON text as it is; none when it is not a JSON object. The parsed map
    // lives only while the typed fields are taken from it.
    static std::optional<Sale> fromText(QByteArray text);
    // The fixed sale of the kitchen printer's test print, stamped with now as local time.
    static Sale demo(const QDateTime &now);

    // The whole map as it is now (a snapshot: later writes do not reach it).
    QJsonObject toJson() const;
    QJsonValue value(const QString &key) const;
    // Writes go into the shared record; every holder of this record sees them.
    void set(const QString &key, const QJsonValue &value);
    // Several fields written at once (the record is rewritten once, not once a field).
    void set(const QJsonObject &fields);

    // Whether the two share one record: the same record, however its fields changed since.
    bool sameRecord(const Sale &other) const { return _record == other._record; }
    QString id() const { return _record->id; }
    SaleStatus status() const { return _record->status; }
    bool pendingUpload() const;
    // The instant of "issued_at"; now when it is missing or does not parse.
    QDateTime issuedAt(const QDateTime &now) const { return _record->issuedAt.value_or(now); }
    // The same, none when it is missing or does not parse.
    const std::optional<QDateTime> &issued() const { return _record->issuedAt; }
    double total() const { return _record->total; }
    double subtotal() const;
    double vat() const { return _record->vat; }
    double discount() const;
    double discountNet() const;
    double linesNet() const;
    double rounding() const;
    QList<QJsonObject> breakdown() const;
    QList<QJsonObject> items() const;
    // Cash when the method is missing or is not one the till knows (the upload sends the stored word as
    // it is, so the server judges it).
    PaymentMethod paymentMethod() const { return _record->paymentMethod; }
    // The stored word; takeaway when missing.
    QString orderType() const;
    std::optional<QString> cashier() const;
    std::optional<QString> customerName() const;
    // The server's number once it has one, else the device's; empty when neither is there.
    QString invoiceNo() const { return _record->invoiceNo; }
    // The stored "zatca_status" text, none when it is not there.
    const std::optional<QString> &zatcaStatus() const { return _record->zatcaStatus; }
    // A company invoice ("is_b2b" true).
    bool b2b() const { return _record->b2b; }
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
    struct Record {
        QByteArray text; // the whole map
        QString id;
        SaleStatus status = SaleStatus::queued;
        std::optional<QDateTime> issuedAt;
        double total = 0;
        double vat = 0;
        PaymentMethod paymentMethod = PaymentMethod::cash;
        QString invoiceNo;
        std::optional<QString> zatcaStatus;
        bool b2b = false;
    };
    explicit Sale(const QJsonObject &json);
    // Takes the map in: its text and the fields read from it.
    void _hold(const QJsonObject &json);
    // Keeps `text` as the map's, with the fields read from `json`, the map it reads as.
    void _hold(QByteArray text, const QJsonObject &json);
    std::shared_ptr<Record> _record;
};
