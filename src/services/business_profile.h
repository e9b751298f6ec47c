#pragma once
// The business the device sells for, as the catalogue sync brings it: the seller on the receipts, the
// branches, the industry (and the profile of the till it picks), the booking specialists and the
// e-invoicing state. Kept one row per key in the catalogue database: a change writes only the keys it
// changes. CatalogSync fills it at load and at each sync.
#include "core/catalog_db.h"
#include "core/layer_export.h"
#include "data/branch.h"
#include "data/seller.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QCoroTask>
#include <optional>

class Api;

class TARVO_SERVICES_EXPORT BusinessProfile : public QObject {
    Q_OBJECT
public:
    enum class Profile { retail, food, beauty, pro };

    explicit BusinessProfile(Api *api, QObject *parent = nullptr);

    const QList<Branch> &branches() const { return _branches; }
    const Seller &seller() const { return _seller; }
    const QString &industry() const { return _industry; }
    const QList<QJsonObject> &specialists() const { return _specialists; }
    const QJsonObject &zatca() const { return _zatca; }

    bool zatcaActive() const;
    bool supportsB2B() const;
    Profile profile() const;

    // For CatalogSync. Back to a business with no data, and nothing written until the next adopt().
    void reset();
    void adopt(const std::optional<QJsonObject> &data);
    // Applies the business data of a sync answer, then asks the server for the branch's industry (and
    // the specialists of a beauty business); true when anything changed.
    QCoro::Task<bool> take(QJsonObject answer, std::optional<QString> branchId);
    // The keys changed since the last write; unwritten() when that write failed.
    CatalogDb::Part pending();
    void unwritten();

signals:
    void changed();
    // The seller's logo address, each time seller data is applied. The receipt logo cache listens (it
    // belongs to printing, which services do not reach) and is handed the store where the services are
    // wired.
    void logoWanted(std::optional<QString> url);

private:
    void _apply(const QJsonObject &m);
    QCoro::Task<> _loadIndustry(std::optional<QString> branchId);
    // The data as stored, by key.
    QJsonObject _data() const;

    Api *_api;
    QList<Branch> _branches;
    Seller _seller;
    QString _industry = QStringLiteral("general");
    QList<QJsonObject> _specialists;
    QJsonObject _zatca;
    // The data as last written, to tell which keys a change touched.
    QJsonObject _written;
};
