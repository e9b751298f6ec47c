#include "services/device_service.h"

#include "build_config.h"
#include "core/api.h"
#include "core/ids.h"
#include "core/platform.h"
#include "core/rpc_row.h"
#include "core/store.h"

#include <QSysInfo>
#include <stdexcept>

namespace {

QJsonValue orNull(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> nonEmpty(const std::optional<QString> &v)
{
    if (v && !v->isEmpty())
        return v;
    return std::nullopt;
}

QJsonObject registrationParams(const QString &id, const QString &name, const std::optional<QString> &branch)
{
    return QJsonObject{
        {QStringLiteral("p_device"), id},
        {QStringLiteral("p_name"), name},
        {QStringLiteral("p_platform"), QString::fromLatin1(platform::word)},
        {QStringLiteral("p_version"), QString::fromLatin1(build::version)},
        {QStringLiteral("p_branch"), orNull(branch)},
    };
}

} // namespace

DeviceService::DeviceService(Api *api, LocalStore *store, QObject *parent) : QObject(parent), _api(api), _store(store) {}

QString DeviceService::invoiceNumber(const QString &code, qint64 seq)
{
    return QStringLiteral("INV-") + code + QLatin1Char('-') + QStringLiteral("%1").arg(seq, 6, 10, QLatin1Char('0'));
}

QString DeviceService::_key() const
{
    return QStringLiteral("device_") + _tenantId.value_or(QString());
}

QJsonObject DeviceService::_document() const
{
    return QJsonObject{
        {QStringLiteral("id"), _id.value_or(QString())},
        {QStringLiteral("code"), orNull(_code)},
        {QStringLiteral("next_seq"), _nextSeq},
        {QStringLiteral("registered"), _registered},
        {QStringLiteral("branch_id"), orNull(_branchId)},
    };
}

QCoro::Task<bool> DeviceService::_save()
{
    const QString key = _key();
    const QJsonObject doc = _document();
    co_return co_await _store->write(key, doc);
}

QString DeviceService::_defaultName()
{
    const QString host = QSysInfo::machineHostName();
    if (host.isEmpty() || host == QLatin1String("localhost"))
        return platform::deviceNamePrefix;
    return platform::deviceNamePrefix + QStringLiteral(" — ") + host;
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
        _id = nonEmpty(toS(doc->value(QLatin1String("id"))));
        const bool newId = !_id;
        if (newId)
            _id = uuidV4();
        _code = nonEmpty(toS(doc->value(QLatin1String("code"))));
        const qint64 seq = toI(doc->value(QLatin1String("next_seq")));
        _nextSeq = seq > 0 ? seq : 1;
        _registered = doc->value(QLatin1String("registered")) == QJsonValue(true) && _code;
        _branchId = toS(doc->value(QLatin1String("branch_id")));
        if (newId)
            co_await _save();
    }
    emit changed();
}

QCoro::Task<std::optional<QString>> DeviceService::registerDevice(std::optional<QString> branchId)
{
    if (!_id)
        co_return QString::fromUtf8("الجهاز غير جاهز");
    for (int renewals = 0;; ++renewals) {
        const QJsonObject params = registrationParams(*_id, _defaultName(), branchId ? branchId : _branchId);
        try {
            const QJsonValue answer = co_await _api->rpc(QString::fromLatin1("app_register_device"), params);
            const QJsonObject row = rpcRow(answer);
            _code = nonEmpty(toS(row.value(QLatin1String("code"))));
            const qint64 lastSeq = toI(row.value(QLatin1String("last_seq")));
            if (lastSeq >= _nextSeq)
                _nextSeq = lastSeq + 1;
            _registered = _code.has_value();
            if (auto b = toS(row.value(QLatin1String("branch_id"))))
                _branchId = b;
            else if (branchId)
                _branchId = branchId;
            co_await _save();
            emit changed();
            co_return std::nullopt;
        } catch (const ApiException &e) {
            if (!e.message.contains(QLatin1String("device_other_tenant")))
                co_return friendlyError(e);
            // The server holds this id for another business: start over as a new device.
            if (renewals >= maxIdRenewals)
                co_return QString::fromUtf8("تعذر تسجيل الجهاز لهذا النشاط — تواصل مع الدعم");
        } catch (const std::exception &e) {
            co_return friendlyError(e);
        }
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
    if (!_registered || !_code)
        throw std::runtime_error("أول تشغيل للجهاز يحتاج إنترنت لتسجيله — اتصل ثم أعد المحاولة");
    const qint64 seq = _nextSeq;
    // Counted before the save starts, so two calls in a row get consecutive numbers.
    _nextSeq = seq + 1;
    return Reservation{invoiceNumber(*_code, seq), seq, _saveCounter()};
}

QCoro::Task<> DeviceService::_saveCounter()
{
    const bool saved = co_await _save();
    emit changed();
    // An unsaved counter would hand this number out again after a restart: refuse it (it stays skipped).
    if (!saved)
        throw std::runtime_error("تعذر حفظ عداد الفواتير على الجهاز — لم يُصدر رقم الفاتورة، أعد المحاولة");
}

QCoro::Task<std::pair<QString, qint64>> DeviceService::takeSeq()
{
    Reservation taken = reserveSeq();
    co_await taken.saved;
    co_return std::make_pair(taken.number, taken.seq);
}
