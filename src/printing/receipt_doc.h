#pragma once
// Everything one printed receipt shows, whatever the sale came from. The renderer reads only this.
#include "core/vat_category.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

class Sale;

// The order is the renderer's index for the title.
enum class ReceiptKind { simplified, tax, creditNote, proforma };

struct ReceiptItem {
    bool free = false;
    std::optional<QString> specialistName;
    QString name;
    double quantity = 0;
    double price = 0; // unit price, VAT included
    double total = 0;
    VatCategory vatCategory = VatCategory::standard;

    bool operator==(const ReceiptItem &) const = default;
};

struct ReceiptDoc {
    std::optional<int64_t> dailyOrderNumber;
    std::optional<QString> tableNumber;
    std::optional<QString> deliveryAddress;
    ReceiptKind kind = ReceiptKind::simplified;
    QString number;
    QDateTime issuedAt;
    QList<ReceiptItem> items;
    double subtotal = 0;
    double vat = 0;
    double total = 0;
    double rounding = 0;
    double discount = 0;
    double discountNet = 0;
    std::optional<double> linesNet;
    QList<QJsonObject> breakdown;
    std::optional<QString> orderType;
    std::optional<QString> cashierName;
    std::optional<QString> customerName;
    std::optional<QJsonObject> buyer;
    std::optional<QString> paymentMethod;
    std::optional<double> amountPaid;
    std::optional<double> changeDue;
    std::optional<QString> qr;
    bool reported = false;
    std::optional<QString> originalInvoice;
    std::optional<QString> returnReason;
    bool issuedOffline = false;

    // A sale of this device (the stored record).
    static ReceiptDoc fromSale(const Sale &sale);
    // A row of the server's orders table.
    static ReceiptDoc fromOrder(const QJsonObject &row);

    bool operator==(const ReceiptDoc &) const = default;
};
