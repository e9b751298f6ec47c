#pragma once
// A product category of the catalogue.
#include <QJsonObject>
#include <QString>
#include <cstdint>

struct ProductCategory {
    explicit ProductCategory(const QJsonObject &row);

    QString id;
    QString name; // "name_ar" when not empty (spaces kept), else "name", else empty
    bool isActive = true;
    int64_t sortOrder = 0;
};
