#pragma once
#include "core/action_result.h"
#include "core/layer_export.h"
#include "data/invoice_number.h"

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <optional>

class Api;
class LocalStore;

// This device's registration with one tenant and its invoice counter, kept in "device_<tenant>".
// Invoice numbers are counted on the device so selling goes on offline; a number once taken is never
// handed out again for the same device id.
class TARVO_SERVICES_EXPORT DeviceService : public QObject {
    Q_OBJECT
public:
    // How often registration starts over with a new id when the server holds the id for another tenant.
    static constexpr int maxIdRenewals = 3;

    DeviceService(Api *api, LocalStore *store, QObject *parent = nullptr);

    // Loads the tenant's document, or creates and saves a new unregistered one.
    QCoro::Task<> load(QString tenantId);
    // Registers with the server (branch: the given one, else the bound one).
    QCoro::Task<ActionResult> registerDevice(std::optional<QString> branchId = std::nullopt);
    QCoro::Task<> setBranch(QString branchId);
    // A number handed out at once, with the save of the counter past it.
    struct Reservation {
        InvoiceNumber number;
        // Completes once the counter is on disk; throws std::runtime_error with the Arabic text when it
        // could not be saved (the number is then skipped, not reused).
        QCoro::Task<> saved;
    };
    // The next invoice number without waiting for the counter's save, so a sale can go on while it is
    // written. Throws std::runtime_error with the Arabic text when the device is not registered.
    Reservation reserveSeq();
    // The next invoice number once the counter is saved; throws as reserveSeq and `saved` do.
    QCoro::Task<InvoiceNumber> takeSeq();

    // "INV-" + code + "-" + the sequence padded to at least six digits.
    static QString invoiceNumber(const QString &code, qint64 seq);

    const std::optional<QString> &tenantId() const { return _tenantId; }
    const std::optional<QString> &id() const { return _id; }
    const std::optional<QString> &code() const { return _code; }
    qint64 nextSeq() const { return _nextSeq; }
    bool registered() const { return _registered; }
    const std::optional<QString> &branchId() const { return _branchId; }

signals:
    void changed();

private:
    QString _key() const;
    QJsonObject _document() const;
    QCoro::Task<bool> _save();
    QCoro::Task<> _saveCounter();
    static QString _defaultName();

    Api *_api;
    LocalStore *_store;
    std::optional<QString> _tenantId;
    std::optional<QString> _id;
    std::optional<QString> _code;
    qint64 _nextSeq = 1;
    bool _registered = false;
    std::optional<QString> _branchId;
};
