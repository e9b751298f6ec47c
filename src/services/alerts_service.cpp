/*
 * Gathers alerts from the device and the server into one ranked list and shows new ones as desktop
 * notifications. The refresh method merges both sources, announces the list and then runs the
 * notification pass, which skips keys already sent, types switched off and, for alerts that are
 * not critical, quiet hours and the daily cap. Until init has loaded the preferences and started
 * the notifier, the list can be refreshed but nothing is notified. The sent keys and the switches
 * are saved together under one store key, so a restart does not repeat old notifications.
 */
#include "services/alerts_service.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/json_values.h"
#include "core/store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringList>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kPrefsKey = u"alert_prefs"_s;
const QString kPendingUpload = u"pending_upload"_s;
// Once six notifications are counted for a local day, only critical alerts still go out.
constexpr int kDailyCap = 6;
constexpr int kMaxSent = 300;
// Both the age at which waiting sales first raise an alert and the step after which they raise a
// new one.
constexpr qint64 kStepSecs = 6 * 3600;
constexpr qint64 kCriticalSecs = 18 * 3600;

NotificationIdentity identity()
{
    return NotificationIdentity{u"Tarvo"_s, u"Tarvo.TarvoPOS"_s,
                                u"6f1c2a7e-3b9d-4e58-9a41-7c2d5e8b0f13"_s};
}

// "2026-3-7 9:5": local date and time, numbers without leading zeros.
QString sentStamp(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return u"%1-%2-%3 %4:%5"_s.arg(d.year()).arg(d.month()).arg(d.day()).arg(t.hour()).arg(t.minute());
}

QString dayStamp(const QDate &d)
{
    // Must stay in the same form as the date half of sentStamp, because the daily count matches it
    // as a prefix.
    return u"%1-%2-%3"_s.arg(d.year()).arg(d.month()).arg(d.day());
}

// The time of a stamp; invalid when it does not read as one (such entries go first when trimming).
QDateTime parseStamp(const QString &s)
{
    const QStringList halves = s.split(QLatin1Char(' '));
    if (halves.size() != 2)
        return {};
    const QStringList d = halves[0].split(QLatin1Char('-'));
    const QStringList t = halves[1].split(QLatin1Char(':'));
    if (d.size() != 3 || t.size() != 2)
        return {};
    int n[5];
    const QString parts[5] = {d[0], d[1], d[2], t[0], t[1]};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        // toInt alone would turn unreadable text into 0, so the flag is what rejects it.
        n[i] = parts[i].toInt(&ok);
        if (!ok)
            return {};
    }
    const QDate date(n[0], n[1], n[2]);
    const QTime time(n[3], n[4]);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

// The defaults describe an upload alert of this device. The type matters: when the server cannot
// be asked, refresh drops alerts of this type from the old list, since the caller passes them
// anew.
AppAlert makeAlert(const QString &key, const QString &severity, const QString &title, const QString &body,
                   const QString &type = kPendingUpload, const QString &route = u"/orders"_s)
{
    QJsonObject j;
    j.insert(u"key"_s, key);
    j.insert(u"type"_s, type);
    j.insert(u"severity"_s, severity);
    j.insert(u"title"_s, title);
    j.insert(u"body"_s, body);
    j.insert(u"route"_s, route);
    return AppAlert{j};
}

QJsonObject alertsParams(const std::optional<QString> &branch)
{
    QJsonObject p;
    p.insert(u"p_branch"_s, orNull(branch));
    return p;
}

void sortByRank(QList<AppAlert> &list)
{
    // Higher ranks come first, and the stable sort keeps alerts of equal rank in the order they
    // were merged.
    std::stable_sort(list.begin(), list.end(), [](const AppAlert &a, const AppAlert &b) { return a.rank() > b.rank(); });
}

} // namespace

AlertsService::AlertsService(Api *api, LocalStore *store, QObject *parent, std::unique_ptr<DesktopNotifier> notifier)
    : QObject(parent), _api(api), _store(store), _plugin(notifier ? std::move(notifier) : DesktopNotifier::create())
{
    connect(_plugin.get(), &DesktopNotifier::activated, this, [this](const QString &route) { emit openRoute(route); });
}

AlertsService::~AlertsService() = default;

QList<AppAlert> AlertsService::deviceAlerts(int unsynced, int failed, std::optional<qint64> oldestAgeSecs)
{
    QList<AppAlert> out;
    // An unknown age raises nothing, and neither does an age of exactly six hours.
    if (unsynced > 0 && oldestAgeSecs && *oldestAgeSecs > kStepSecs) {
        const bool critical = *oldestAgeSecs > kCriticalSecs;
        // The key carries the count and the number of whole six-hour steps, so a new step counts
        // as a new alert. Three sales give "pending:3:1" at 25000 seconds and "pending:3:2" at
        // 44000, and each can be notified once.
        const QString key = u"pending:"_s + QString::number(unsynced) + QLatin1Char(':')
            + QString::number(*oldestAgeSecs / kStepSecs);
        out.append(makeAlert(key, critical ? u"critical"_s : u"warning"_s,
                             QString::number(unsynced) + u" فاتورة بالجهاز ما انرفعت"_s,
                             critical ? u"اتصل بالإنترنت الآن — مهلة الهيئة 24 ساعة من وقت البيع"_s
                                      : u"ترتفع تلقائياً أول ما يرجع الاتصال"_s));
    }
    if (failed > 0)
        out.append(makeAlert(u"failed:"_s + QString::number(failed), u"critical"_s,
                             QString::number(failed) + u" فاتورة رفضها السيرفر"_s,
                             u"افتح الطلبات وراجع السبب"_s));
    return out;
}

QList<AppAlert> AlertsService::unreadableAlerts(const QStringList &keys)
{
    const QString type = u"local_data"_s;
    QList<AppAlert> out;
    // The key's prefix picks the severity, wording and route; a key with none of the three
    // prefixes yields no alert.
    for (const QString &key : keys) {
        const QString id = u"unreadable:"_s + key;
        if (key.startsWith(u"sales_"_s))
            out.append(makeAlert(id, u"critical"_s, u"تعذرت قراءة المبيعات المحفوظة على الجهاز"_s,
                                 u"حُفظت نسخة من الملف التالف بجانبه وقد تحوي فواتير لم تُرفع — لا تمسح بيانات الجهاز وتواصل مع الدعم"_s,
                                 type, u"/orders"_s));
        else if (key.startsWith(u"catalog_"_s))
            out.append(makeAlert(id, u"warning"_s, u"تعذرت قراءة الأصناف المحفوظة على الجهاز"_s,
                                 u"حُفظت نسخة من الملف التالف، وتُحمَّل الأصناف من السيرفر عند المزامنة التالية"_s, type,
                                 u"/products"_s));
        else if (key.startsWith(u"device_"_s))
            out.append(makeAlert(id, u"critical"_s, u"تعذرت قراءة بيانات الجهاز المحفوظة"_s,
                                 u"حُفظت نسخة من الملف التالف، ويُسجَّل الجهاز من جديد عند الاتصال — تواصل مع الدعم"_s, type,
                                 u"/settings"_s));
    }
    return out;
}

AppAlert AlertsService::unlistedCatalogueAlert()
{
    return makeAlert(u"unlisted:catalog"_s, u"warning"_s, u"تعذرت قراءة بعض الأصناف المحفوظة على الجهاز"_s,
                     u"يبيع الجهاز بما قُرئ منها، وتُحمَّل الأصناف كلها من السيرفر عند المزامنة التالية"_s,
                     u"local_data"_s, u"/products"_s);
}

QCoro::Task<> AlertsService::init()
{
    const QJsonObject prefs = _store->readMap(kPrefsKey).value_or(QJsonObject());
    // Notifications and quiet hours are on unless stored as exactly false, while asked is off
    // unless stored as exactly true, so a first start has usable defaults.
    _enabled = prefs.value(u"enabled"_s) != QJsonValue(false);
    _quiet = prefs.value(u"quiet"_s) != QJsonValue(false);
    _asked = prefs.value(u"asked"_s) == QJsonValue(true);
    _disabled.clear();
    for (const QJsonValue &v : prefs.value(u"disabled"_s).toArray())
        if (auto t = textOrNone(v))
            _disabled.insert(*t);
    _sent.clear();
    const QJsonObject sent = prefs.value(u"sent"_s).toObject();
    // A stamp that is not text becomes empty but its key is kept: the alert still counts as sent,
    // and it is among the first to be trimmed.
    for (auto it = sent.begin(); it != sent.end(); ++it)
        _sent.insert(it.key(), textOrNone(it.value()).value_or(QString()));

    // Set last, after the sent keys are in place; _notifyNew does nothing while this is false.
    _ready = co_await _plugin->init(identity());
    emit changed();
}

QCoro::Task<> AlertsService::refresh(std::optional<QString> branchId, QList<AppAlert> own, bool online)
{
    QList<AppAlert> server;
    bool fetched = false;
    if (online) {
        try {
            const QJsonObject params = alertsParams(branchId);
            const QJsonValue answer = co_await _api->rpc(u"app_alerts"_s, params);
            for (const QJsonObject &o : objectsOf(answer))
                server.append(AppAlert{o});
            fetched = true;
        } catch (...) {
        }
    }
    if (!fetched) {
        // The server's last list stands; the device's own alerts are rebuilt every time.
        for (const AppAlert &a : std::as_const(_allAlerts))
            if (a.type() != kPendingUpload)
                server.append(a);
    }
    // The device's own alerts go in front, so they precede server alerts of the same rank after
    // the stable sort.
    QList<AppAlert> merged = std::move(own);
    merged.append(server);
    sortByRank(merged);
    _allAlerts = std::move(merged);
    // Listeners get the new list before the notifications are awaited.
    emit changed();
    co_await _notifyNew();
}

QList<AppAlert> AlertsService::alerts() const
{
    // Without a predicate the whole list is visible. The notification pass reads this same
    // filtered list, so an alert the user may not see is not notified either.
    if (!_canSee)
        return _allAlerts;
    QList<AppAlert> out;
    for (const AppAlert &a : _allAlerts)
        if (_canSee(a.route()))
            out.append(a);
    return out;
}

void AlertsService::setCanSee(std::function<bool(const std::optional<QString> &)> canSee)
{
    _canSee = std::move(canSee);
    // The list itself is unchanged, but what alerts() returns may differ under the new predicate.
    emit changed();
}

QCoro::Task<> AlertsService::_notifyNew()
{
    if (!_enabled || !_ready)
        co_return;
    const QDateTime now = Clock::now();
    // Quiet hours follow UTC+3 whatever the device's time zone: 20:00 UTC is hour 23 and quiet,
    // 04:00 UTC is hour 7 and no longer quiet. The daily count below uses the device's local date
    // instead.
    const int businessHour = now.toUTC().addSecs(3 * 3600).time().hour();
    const bool quietNow = _quiet && (businessHour >= 23 || businessHour < 7);
    const QDateTime local = now.toLocalTime();
    // The space keeps "2026-1-1" from counting the stamps of "2026-1-10".
    const QString today = dayStamp(local.date()) + QLatin1Char(' ');
    int sentToday = 0;
    for (const QString &v : std::as_const(_sent))
        if (v.startsWith(today))
            ++sentToday;

    // Starts between 0 and 99999 from the clock's milliseconds and rises with each attempt, shown
    // or not, so one pass does not reuse an id.
    int id = static_cast<int>(now.toMSecsSinceEpoch() % 100000);
    // A copy, because the loop suspends at each show and a refresh may replace _allAlerts
    // meanwhile.
    const QList<AppAlert> visible = alerts();
    for (const AppAlert &a : visible) {
        const QString key = a.key().value_or(QString());
        if (key.isEmpty() || _sent.contains(key) || _disabled.contains(a.type()))
            continue;
        // Critical alerts pass both limits, yet once shown they count towards the cap. An alert
        // held back here is not recorded as sent, so a later refresh can still notify it.
        if (a.severity() != u"critical"_s && (quietNow || sentToday >= kDailyCap))
            continue;
        const bool shown = co_await _plugin->show(id, a.title(), a.body(), a.route().value_or(QString()));
        ++id;
        if (shown) {
            // Recorded only when shown, so a failed attempt is tried again on a later refresh. The
            // clock is read anew because time may have passed during the wait.
            _sent.insert(key, sentStamp(Clock::now().toLocalTime()));
            ++sentToday;
        }
    }
    _trimSent();
    co_await _savePrefs();
}

void AlertsService::_trimSent()
{
    if (_sent.size() <= kMaxSent)
        return;
    QList<std::pair<QDateTime, QString>> byTime;
    byTime.reserve(_sent.size());
    for (auto it = _sent.cbegin(); it != _sent.cend(); ++it)
        byTime.append({parseStamp(it.value()), it.key()});
    // Unreadable stamps (invalid times) sort first and so go first.
    std::sort(byTime.begin(), byTime.end(), [](const auto &a, const auto &b) {
        // Validity is compared before the times themselves, so readable and unreadable stamps are
        // not mixed in the order.
        if (a.first.isValid() != b.first.isValid())
            return !a.first.isValid();
        if (a.first != b.first)
            return a.first < b.first;
        // Equal minutes are common within one pass; the key settles the tie, so the same entries
        // are dropped each time.
        return a.second < b.second;
    });
    // With 302 entries the two at the front are removed, leaving 300.
    const qsizetype drop = _sent.size() - kMaxSent;
    for (qsizetype i = 0; i < drop; ++i)
        _sent.remove(byTime[i].second);
}

QCoro::Task<bool> AlertsService::_savePrefs()
{
    QJsonObject prefs;
    prefs.insert(u"enabled"_s, _enabled);
    prefs.insert(u"quiet"_s, _quiet);
    prefs.insert(u"asked"_s, _asked);
    QStringList types(_disabled.cbegin(), _disabled.cend());
    // The set has no fixed order; sorting makes the same choices produce the same stored list.
    types.sort();
    prefs.insert(u"disabled"_s, QJsonArray::fromStringList(types));
    QJsonObject sent;
    for (auto it = _sent.cbegin(); it != _sent.cend(); ++it)
        sent.insert(it.key(), it.value());
    prefs.insert(u"sent"_s, sent);
    const bool stored = co_await _store->write(kPrefsKey, prefs);
    co_return stored;
}

QCoro::Task<> AlertsService::setEnabled(bool on)
{
    // Changed before the write is awaited, so a notification pass starting meanwhile already
    // follows the new setting. The signal comes after the write, whatever its result.
    _enabled = on;
    co_await _savePrefs();
    emit changed();
}

QCoro::Task<> AlertsService::setQuiet(bool on)
{
    _quiet = on;
    co_await _savePrefs();
    emit changed();
}

QCoro::Task<> AlertsService::toggleType(QString type, bool on)
{
    // The set holds the types switched off, so switching one on removes it, and a type not yet
    // known is on.
    if (on)
        _disabled.remove(type);
    else
        _disabled.insert(type);
    co_await _savePrefs();
    emit changed();
}

QCoro::Task<bool> AlertsService::requestPermission()
{
    // Records that the question was put and returns the result of saving that; the notifier is not
    // asked for anything here.
    _asked = true;
    const bool stored = co_await _savePrefs();
    emit changed();
    co_return stored;
}
