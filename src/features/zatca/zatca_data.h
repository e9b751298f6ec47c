#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <optional>

class Api;

// One load of the e-invoicing screen, never changed afterwards: the branch's status, its saved seller
// profile (none when nothing was saved) and, only while it is linked, its newest documents.
struct ZatcaData {
    QJsonObject status;
    std::optional<QJsonObject> config;
    QList<QJsonObject> invoices;

    bool active() const;
    // The status call and the profile call run together; the documents are read only for a linked branch.
    static QCoro::Task<ZatcaData> load(Api &api, QString branchId);
};
