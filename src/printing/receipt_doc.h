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
    std::optional<QString> specialist_name;
    QString name;
    double quantity = 0;
    double price = 0; // unit price, VAT included
    double total = 0;
    VatCategory vat_category = VatCategory::standard;
};

struct ReceiptDoc {
    std::optional<int64_t> daily_order_number;
    std::optional<QString> table_number;
    std::optional<QString> delivery_address;
    ReceiptKind kind = ReceiptKind::simplified;
    QString number;
    QDateTime issued_at;
    QList<ReceiptItem> items;
    double subtotal = 0;
    double vat = 0;
    double total = 0;
    double rounding = 0;
    double discount = 0;
    double discount_net = 0;
    std::optional<double> lines_net;
    QList<QJsonObject> breakdown;
    std::optional<QString> order_type;
    std::optional<QString> cashier_name;
    std::optional<QString> customer_name;
    std::optional<QJsonObject> buyer;
    std::optional<QString> payment_method;
    std::optional<double> amount_paid;
    std::optional<double> change_due;
    std::optional<QString> qr;
    bool reported = false;
    std::optional<QString> original_invoice;
    std::optional<QString> return_reason;
    bool issued_offline = false;

    // A sale of this device (the stored record).
    static ReceiptDoc fromSale(const Sale &sale);
    // A row of the server's orders table.
    static ReceiptDoc fromOrder(const QJsonObject &row);
};
