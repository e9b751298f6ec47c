/*
 * Keeps one tenant's device identity, branch and invoice counter in memory and mirrors them as a
 * single JSON document in the local store. load must come first, since it sets the tenant that the
 * document's key is built from and makes sure there is an id. registerDevice then gets the code
 * from the server, without which no number is given out. After that reserveSeq counts in memory
 * and starts the save, while takeSeq also waits for it.
 */
#include "services/device_service.h"

#include "build_config.h"
#include "core/api.h"
#include "core/ids.h"
#include "core/platform.h"
#include "core/json_values.h"
#include "core/store.h"

#include <QSysInfo>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// _document writes a missing id as an empty string, so an empty text read back has to count as
// none.
std::optional<QString> nonEmpty(const std::optional<QString> &v)
{
    if (v && !v->isEmpty())
        return v;
    return std::nullopt;
}

QJsonObject registrationParams(const QString &id, const QString &name, const std::optional<QString> &branch)
{
    return QJsonObject{
        {u"p_device"_s, id},
        {u"p_name"_s, name},
        {u"p_platform"_s, QString::fromLatin1(platform::word)},
        {u"p_version"_s, QString::fromLatin1(build::version)},
        {u"p_branch"_s, orNull(branch)},
    };
}

} // namespace

DeviceService::DeviceService(Api *api, LocalStore *store, QObject *parent) : QObject(parent), _api(api), _store(store) {}

QString DeviceService::invoiceNumber(const QString &code, qint64 seq)
{
    // Code "A7" with 42 gives "INV-A7-000042"; a number above 999999 is written whole. Only the
    // number goes through arg, so a percent sign in the code is left as it is.
    return u"INV-"_s + code + QLatin1Char('-') + u"%1"_s.arg(seq, 6, 10, QLatin1Char('0'));
}

QString DeviceService::_key() const
{
    return u"device_"_s + _tenantId.value_or(QString());
}

QJsonObject DeviceService::_document() const
{
    return QJsonObject{
        {u"id"_s, _id.value_or(QString())},
        {u"code"_s, orNull(_code)},
        {u"next_seq"_s, _nextSeq},
        {u"registered"_s, _registered},
        {u"branch_id"_s, orNull(_branchId)},
    };
}

QCoro::Task<bool> DeviceService::_save()
{
    // Key and document are taken before the wait, so a change made while the write runs does not
    // alter what is being written.
    const QString key = _key();
    const QJsonObject doc = _document();
    co_return co_await _store->write(key, doc);
}

QString DeviceService::_defaultName()
{
    const QString host = QSysInfo::machineHostName();
    if (host.isEmpty() || host == u"localhost"_s)
        return platform::deviceNamePrefix;
    return platform::deviceNamePrefix + u" — "_s + host;
}

QCoro::Task<> DeviceService::load(QString tenantId)
{
    _tenantId = tenantId;
    const std::optional<QJsonObject> doc = _store->readMap(_key());
    if (!doc) {
        _id = uuidV4();
        _code.reset();
        _nextSeq = 1;
        _registered = false;
        _branchId.reset();
        co_await _save();
    } else {
        _id = nonEmpty(textOrNone(doc->value(u"id"_s)));
        const bool newId = !_id;
        if (newId)
            _id = uuidV4();
        _code = nonEmpty(textOrNone(doc->value(u"code"_s)));
        const qint64 seq = intOf(doc->value(u"next_seq"_s));
        _nextSeq = seq > 0 ? seq : 1;
        // A stored flag without a code does not count: invoice numbers are built from the code, so
        // such a device has to register again.
        _registered = doc->value(u"registered"_s) == QJsonValue(true) && _code;
        _branchId = textOrNone(doc->value(u"branch_id"_s));
        if (newId)
            co_await _save();
    }
    emit changed();
}

QCoro::Task<ActionResult> DeviceService::registerDevice(std::optional<QString> branchId)
{
    if (!_id)
        co_return ActionResult::refused(u"الجهاز غير جاهز"_s);
    // The first call uses the present id and each renewal adds one more, so with maxIdRenewals at
    // 3 the server is asked at most four times.
    for (int renewals = 0;; ++renewals) {
        const QJsonObject params = registrationParams(*_id, _defaultName(), branchId ? branchId : _branchId);
        try {
            const QJsonValue answer = co_await _api->rpc(u"app_register_device"_s, params);
            const QJsonObject row = rpcRow(answer);
            _code = nonEmpty(textOrNone(row.value(u"code"_s)));
            const qint64 lastSeq = intOf(row.value(u"last_seq"_s));
            // The counter only moves forward here: a last_seq of 41 lifts 1 to 42, but leaves 50
            // alone, as numbers taken offline may be ahead of the server.
            if (lastSeq >= _nextSeq)
                _nextSeq = lastSeq + 1;
            _registered = _code.has_value();
            // The server's branch wins; the requested one is kept only when the answer names none.
            if (auto b = textOrNone(row.value(u"branch_id"_s)))
                _branchId = b;
            else if (branchId)
                _branchId = branchId;
            co_await _save();
            emit changed();
            co_return ActionResult();
        } catch (const ApiException &e) {
            if (!e.message.contains(u"device_other_tenant"_s))
                co_return ActionResult::refused(friendlyError(e));
            // The server holds this id for another business: start over as a new device.
            if (renewals >= maxIdRenewals)
                co_return ActionResult::refused(u"تعذر تسجيل الجهاز لهذا النشاط — تواصل مع الدعم"_s);
        } catch (const std::exception &e) {
            co_return ActionResult::refused(friendlyError(e));
        }
        // This stands after the try block because co_await is not allowed inside a catch handler.
        // Only the foreign-tenant refusal gets here, and the loop then registers the new id.
        _id = uuidV4();
        _nextSeq = 1;
        _registered = false;
        co_await _save();
        emit changed();
    }
}

QCoro::Task<> DeviceService::setBranch(QString branchId)
{
    _branchId = branchId;
    co_await _save();
    emit changed();
}

DeviceService::Reservation DeviceService::reserveSeq()
{
    // This is no coroutine, so the error is thrown at the call itself; in takeSeq it comes out
    // when the task is awaited.
    if (!_registered || !_code)
        throw std::runtime_error("أول تشغيل للجهاز يحتاج إنترنت لتسجيله — اتصل ثم أعد المحاولة");
    const qint64 seq = _nextSeq;
    // Counted before the save starts, so two calls in a row get consecutive numbers.
    _nextSeq = seq + 1;
    // A QCoro task starts running when it is called, so the document is built with the raised
    // counter before this returns: taking 7 saves 8.
    return Reservation{InvoiceNumber{invoiceNumber(*_code, seq), seq}, _saveCounter()};
}

QCoro::Task<> DeviceService::_saveCounter()
{
    const bool saved = co_await _save();
    emit changed();
    // An unsaved counter would hand this number out again after a restart: refuse it (it stays skipped).
    if (!saved)
        throw std::runtime_error("تعذر حفظ عداد الفواتير على الجهاز — لم يُصدر رقم الفاتورة، أعد المحاولة");
}

QCoro::Task<InvoiceNumber> DeviceService::takeSeq()
{
    Reservation taken = reserveSeq();
    co_await taken.saved;
    co_return taken.number;
}
