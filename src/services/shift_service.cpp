/*
 * Keeps at most one open shift in _current, mirrors it to a local file named after the tenant, and
 * turns each operation into a remote call with named parameters. load() comes first: it sets the
 * tenant, without which refresh() does nothing and open() skips its re-read. A server answer
 * replaces the local shift, while a failed read leaves it alone. cashMove() and close() work on
 * _current and are refused without a call when it is empty. Operator actions return their failure
 * as text to show; reads swallow theirs.
 */
#include "services/shift_service.h"

#include "core/api.h"
#include "core/filter_id.h"
#include "core/json_values.h"
#include "core/store.h"
#include "data/shift_methods.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNoShift = u"ما فيه وردية مفتوحة"_s;
const QString kOpenNotConfirmed = u"ما تأكد فتح الوردية من السيرفر — حدّث الصفحة وحاول مرة ثانية"_s;

QJsonObject currentParams(const QString &terminal)
{
    QJsonObject p;
    p.insert(u"p_terminal"_s, terminal);
    return p;
}

QJsonObject openParams(const std::optional<QString> &branch, const QString &terminal, double opening,
                       const std::optional<QString> &employee, const std::optional<QString> &employeeName)
{
    QJsonObject p;
    p.insert(u"p_branch"_s, orNull(branch));
    p.insert(u"p_terminal"_s, terminal);
    p.insert(u"p_opening"_s, opening);
    p.insert(u"p_employee"_s, orNull(employee));
    p.insert(u"p_employee_name"_s, orNull(employeeName));
    // The label takes at most the first six characters of the terminal, so "a1b2c3d4" ends it with
    // "a1b2c3" and a shorter one is used whole.
    p.insert(u"p_terminal_label"_s, u"جهاز "_s + terminal.left(6));
    return p;
}

QJsonObject moveParams(const QString &shift, CashDirection direction, double amount, const QString &reason,
                       const QString &by, const QString &requestId)
{
    QJsonObject p;
    p.insert(u"p_request"_s, requestId);
    p.insert(u"p_shift"_s, shift);
    p.insert(u"p_kind"_s, cashDirectionKey(direction));
    p.insert(u"p_amount"_s, amount);
    p.insert(u"p_reason"_s, reason);
    p.insert(u"p_by"_s, by);
    return p;
}

QJsonObject closeParams(const QString &shift, double cash, std::optional<double> card, const QString &notes,
                        const QString &by, const QString &requestId)
{
    QJsonObject p;
    p.insert(u"p_request"_s, requestId);
    p.insert(u"p_shift"_s, shift);
    p.insert(u"p_counted_cash"_s, cash);
    // A card count that was not given goes out as null, which keeps it apart from a counted 0.
    p.insert(u"p_counted_card"_s, card ? QJsonValue(*card) : QJsonValue(QJsonValue::Null));
    p.insert(u"p_notes"_s, notes);
    p.insert(u"p_by"_s, by);
    return p;
}

QJsonObject reportParams(const QString &shift)
{
    QJsonObject p;
    p.insert(u"p_shift"_s, shift);
    return p;
}

Api::SelectOptions recentQuery(const QString &terminal)
{
    Api::SelectOptions o;
    o.columns = u"id,status,start_time,end_time,opened_by_name,closed_by_name,total_sales,"
                               "cash_difference,card_difference,terminal_id"_s;
    o.filters.append({u"terminal_id"_s, u"eq."_s + terminal});
    o.order = u"start_time.desc"_s;
    o.limit = 20;
    return o;
}

} // namespace

ShiftService::ShiftService(Api *api, LocalStore *store, QObject *parent) : QObject(parent), _api(api), _store(store) {}

QString ShiftService::_file() const
{
    return u"shift_"_s + _tenantId.value_or(QString());
}

// A missing key reads as undefined and a stored null as null, so both {} and {"id": null} mean no
// shift. Server answers and the local file both pass through here, so _current is not set without
// an id.
std::optional<OpenShift> ShiftService::_shiftOf(const QJsonValue &answer)
{
    const QJsonObject m = rpcRow(answer);
    const QJsonValue id = m.value(u"id"_s);
    if (id.isNull() || id.isUndefined())
        return std::nullopt;
    return OpenShift{m};
}

QCoro::Task<> ShiftService::_save()
{
    // No shift is written as null over the old content, otherwise a closed shift would come back
    // at the next load().
    const QJsonValue doc = _current ? QJsonValue(_current->json) : QJsonValue(QJsonValue::Null);
    co_await _store->write(_file(), doc);
}

QCoro::Task<> ShiftService::load(QString tenantId)
{
    _tenantId = tenantId;
    // Cleared before the read, so a tenant with nothing stored does not inherit the shift or
    // closing report of the one loaded before.
    _current = std::nullopt;
    _closingReport = std::nullopt;
    if (auto m = _store->readMap(_file()))
        _current = _shiftOf(*m);
    emit changed();
    co_return;
}

QCoro::Task<> ShiftService::refresh()
{
    // Without a tenant the answer would be saved under the bare name "shift_". Past this check
    // changed() is emitted even when the read failed.
    if (!_tenantId || _api->deviceId().isEmpty())
        co_return;
    co_await _read();
    emit changed();
}

QCoro::Task<bool> ShiftService::_read()
{
    try {
        const QJsonObject params = currentParams(_api->deviceId());
        const QJsonValue answer = co_await _api->rpc(u"shift_current"_s, params);
        // An answer without a shift clears _current and still returns true, so callers that need
        // an open shift must test _current as well.
        _current = _shiftOf(answer);
        co_await _save();
        co_return true;
    } catch (...) {
        // Offline or refused: the last known shift stays, so sales keep its id.
    }
    co_return false;
}

// Succeeds in either of two ways: the answer carries an id, or the re-read finds an open shift.
// For example, an answer of {} followed by a re-read with id 7 counts as opened. A confirmed
// opening stays a success when the re-read fails, and a call that throws returns before any
// re-read.
QCoro::Task<ActionResult> ShiftService::open(std::optional<QString> branchId, std::optional<QString> employeeId,
                                             std::optional<QString> employeeName, double openingCash)
{
    bool confirmed = false;
    try {
        const QJsonObject params = openParams(branchId, _api->deviceId(), openingCash, employeeId, employeeName);
        const QJsonValue answer = co_await _api->rpc(u"shift_open"_s, params);
        // An answer without an id is not taken as the shift: every sale would carry a missing id. The
        // re-read below tells whether the server opened one.
        if (auto shift = _shiftOf(answer)) {
            _current = shift;
            confirmed = true;
            co_await _save();
            emit changed();
        }
    } catch (const std::exception &e) {
        co_return ActionResult::refused(friendlyError(e));
    }
    bool reread = false;
    if (_tenantId && !_api->deviceId().isEmpty())
        reread = co_await _read();
    emit changed();
    // _current alone proves nothing here: after a failed re-read it may still be an older shift,
    // which must not pass for the one just requested.
    if (!confirmed && !(reread && _current))
        co_return ActionResult::refused(kOpenNotConfirmed);
    co_return ActionResult();
}

QCoro::Task<ActionResult> ShiftService::cashMove(QString by, CashDirection direction, QString reason, double amount,
                                                 QString requestId)
{
    if (!_current)
        co_return ActionResult::refused(kNoShift);
    try {
        // The shift id is copied into the parameters before the wait, so a change of _current
        // meanwhile does not redirect the movement. Nothing local changes afterwards.
        const QJsonObject params = moveParams(_current->id(), direction, amount, reason, by, requestId);
        co_await _api->rpc(u"shift_cash_move"_s, params);
    } catch (const std::exception &e) {
        co_return ActionResult::refused(friendlyError(e));
    }
    co_return ActionResult();
}

QCoro::Task<ActionResult> ShiftService::close(QString by, std::optional<double> countedCard, QString notes,
                                              double countedCash, QString requestId)
{
    if (!_current)
        co_return ActionResult::refused(kNoShift);
    QJsonObject report;
    try {
        const QJsonObject params = closeParams(_current->id(), countedCash, countedCard, notes, by, requestId);
        // QJsonObject sorts its keys, so the order the server wrote them in survives only in the
        // raw text, which is why that is fetched and passed on too.
        const auto [answer, text] = co_await _api->rpcText(u"shift_close"_s, params);
        report = rpcRow(answer);
        keepShiftMethodOrder(report, text);
    } catch (const std::exception &e) {
        co_return ActionResult::refused(friendlyError(e));
    }
    // Reached only once the server has answered; a refusal leaves the shift open for another try.
    // Both fields are set before the save suspends, so code running meanwhile sees the shift
    // closed and its report together.
    _current = std::nullopt;
    _closingReport = report;
    co_await _save();
    emit changed();
    co_return ActionResult();
}

QCoro::Task<std::optional<QJsonObject>> ShiftService::report(QString shiftId)
{
    try {
        const QJsonObject params = reportParams(shiftId);
        const auto [answer, text] = co_await _api->rpcText(u"shift_report"_s, params);
        // Accepts a bare object or a list holding it: [{"id": 1}] and {"id": 1} give the same
        // report. An empty list stays a list, fails the object test and ends as no report.
        const QJsonValue m = answer.isArray() && !answer.toArray().isEmpty() ? answer.toArray().at(0) : answer;
        if (m.isObject()) {
            QJsonObject report = m.toObject();
            keepShiftMethodOrder(report, text);
            co_return report;
        }
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QList<QJsonObject>> ShiftService::recent()
{
    const QString terminal = _api->deviceId();
    // The id is pasted into the filter text of the query, so one that fails this check yields an
    // empty list without a call.
    if (!isFilterId(terminal))
        co_return QList<QJsonObject>();
    try {
        const Api::SelectOptions query = recentQuery(terminal);
        const QList<QJsonObject> rows = co_await _api->select(u"shifts"_s, query);
        co_return rows;
    } catch (...) {
    }
    co_return QList<QJsonObject>();
}
