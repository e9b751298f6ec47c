#pragma once
// A loyalty or business customer, read from its row.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct Customer {
    explicit Customer(const QJsonObject &row);

    // The legal name when there is one, else the name.
    QString displayName() const;
    // Corporate by type, or holding a VAT or commercial registration number.
    bool isCompany() const;
    // Arabic labels of the buyer data a company tax invoice needs and this customer lacks, in form order;
    // empty when the customer can be the buyer.
    QStringList b2bMissing() const;

    QJsonObject json;
    QString id;
    QString name;
    std::optional<QString> legalName;
    std::optional<QString> phone;
    QString customerType;
    std::optional<QString> vatNumber;
    std::optional<QString> crNumber;
    int64_t stamps = 0; // loyalty stamps collected
};

Q_DECLARE_TYPEINFO(Customer, Q_RELOCATABLE_TYPE);
