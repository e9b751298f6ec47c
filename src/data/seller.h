#pragma once
// The business as seller, on receipts and in the QR. Empty name and VAT number until data has arrived.
#include <QJsonObject>
#include <QString>
#include <optional>

struct Seller {
    static Seller from(const QJsonObject &m);

    QString name;
    QString vatNumber;
    std::optional<QString> crNumber;
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<QString> logoUrl;

    bool operator==(const Seller &) const = default;
};
