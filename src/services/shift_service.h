#pragma once
// The open cash-drawer shift of this terminal (the device token), kept locally so sales carry its id
// offline, and the shift operations of the server.
#include "core/action_result.h"
#include "core/layer_export.h"
#include "data/cash_move.h"
#include "data/open_shift.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <optional>

class Api;
class LocalStore;

class TARVO_SERVICES_EXPORT ShiftService : public QObject {
    Q_OBJECT
public:
    ShiftService(Api *api, LocalStore *store, QObject *parent = nullptr);

    QCoro::Task<> load(QString tenantId);
    // Reads the terminal's open shift from the server; keeps the last known one on failure.
    QCoro::Task<> refresh();
    // Operator actions.
    QCoro::Task<ActionResult> open(std::optional<QString> branchId, std::optional<QString> employeeId,
                                   std::optional<QString> employeeName, double openingCash);
    // requestId: made when the operator's form opened and given with every try of it; the server answers a
    // try sent again with the first answer and books nothing twice.
    QCoro::Task<ActionResult> cashMove(QString by, CashDirection direction, QString reason, double amount,
                                       QString requestId);
    // On success closingReport() holds the server's report of the shift closed.
    QCoro::Task<ActionResult> close(QString by, std::optional<double> countedCard, QString notes, double countedCash,
                                    QString requestId);
    QCoro::Task<std::optional<QJsonObject>> report(QString shiftId);
    // The terminal's last 20 shifts, newest first; empty on any failure.
    QCoro::Task<QList<QJsonObject>> recent();

    const std::optional<OpenShift> &current() const { return _current; }
    // The report of the shift last closed here in this run; none before the first close.
    const std::optional<QJsonObject> &closingReport() const { return _closingReport; }
    const std::optional<QString> &tenantId() const { return _tenantId; }

signals:
    void changed();

private:
    QString _file() const;
    QCoro::Task<> _save();
    // One read of the open shift; true when the server answered.
    QCoro::Task<bool> _read();
    // The shift of a server answer, when it is a map holding an id.
    static std::optional<OpenShift> _shiftOf(const QJsonValue &answer);

    Api *_api;
    LocalStore *_store;
    std::optional<QString> _tenantId;
    std::optional<OpenShift> _current;
    std::optional<QJsonObject> _closingReport;
};
