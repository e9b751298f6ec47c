/*
 * Lets a PIN that was accepted online unlock the device offline for a limited time, and counts the
 * failures. remember stores the operator, time and tenant under a salted key; check looks up the
 * same key and either returns the operator or counts a wrong try. The salt must therefore be set
 * before both and stay the same, or remembered entries are not found. check does not ask about the
 * lock-out itself, so lockedOutText has to be asked before it.
 */
#include "services/offline_pins.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/pin_hash.h"
#include "core/secure_box.h"

#include <QDateTime>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kPins = u"pins"_s;
const QString kAttempts = u"pin_attempts"_s;

QString localIso(const QDateTime &t)
{
    // The text carries whole seconds and no UTC offset; parseLocal reads it back as local time.
    return t.toLocalTime().toString(Qt::ISODate);
}

QDateTime parseLocal(const QJsonValue &v)
{
    return QDateTime::fromString(textOrNone(v).value_or(QString()), Qt::ISODate);
}

QJsonObject pinEntry(const Operator &op, const std::optional<QString> &tenantId)
{
    return QJsonObject{
        {u"op"_s, op.toJson()},
        {u"at"_s, localIso(Clock::now())},
        {u"tenant"_s, tenantId ? QJsonValue(*tenantId) : QJsonValue(QJsonValue::Null)},
    };
}

QJsonObject attemptsEntry(int count)
{
    // The try that reaches the limit stores a count of 0 with the end of the lock-out, so counting
    // starts afresh once that has passed.
    if (count < OfflinePins::maxTries)
        return QJsonObject{{u"n"_s, count}};
    return QJsonObject{{u"n"_s, 0},
                       {u"until"_s, localIso(Clock::now().addSecs(OfflinePins::lockOut.count()))}};
}

QString lockedOutMessage(qint64 secondsLeft)
{
    // Part minutes round up: 59 seconds left reads as 1 and 90 as 2, so the text never says 0.
    return u"الجهاز موقوف مؤقتاً — حاول بعد "_s + QString::number(secondsLeft / 60 + 1)
        + u" دقيقة"_s;
}

ActionResult refusal(bool knownButStale, int count)
{
    if (knownButStale)
        return ActionResult::refused(u"مرّ أكثر من 30 يوم بدون اتصال — اتصل بالإنترنت لتأكيد الرمز"_s);
    if (count < OfflinePins::maxTries)
        return ActionResult::refused(u"رمز غير صحيح (أو لم يُستخدم على هذا الجهاز مع الإنترنت من قبل) • باقي "_s
                                         + QString::number(OfflinePins::maxTries - count),
                                     Refusal::wrongSecret);
    return ActionResult::refused(u"تم إيقاف الدخول 30 دقيقة بعد 10 محاولات خاطئة"_s, Refusal::lockedOut);
}

} // namespace

OfflinePins::OfflinePins(SecureBox *box) : _box(box) {}

QCoro::Task<std::optional<QString>> OfflinePins::lockedOutText()
{
    const QJsonObject attempts = (co_await _box->getJson(kAttempts)).value_or(QJsonObject());
    QDateTime until = parseLocal(attempts.value(u"until"_s));
    // The later of the stored and the remembered end counts, so a lost write does not shorten the
    // lock-out.
    if (_until && (!until.isValid() || *_until > until))
        until = *_until;
    const QDateTime now = Clock::now();
    if (until.isValid() && until > now)
        co_return lockedOutMessage(now.secsTo(until));
    co_return std::nullopt;
}

QCoro::Task<> OfflinePins::remember(QString pinHash, Operator op, std::optional<QString> tenantId)
{
    QJsonObject pins = (co_await _box->getJson(kPins)).value_or(QJsonObject());
    pins.insert(offlinePinKey(pinHash, _salt), pinEntry(op, tenantId));
    co_await _box->setJson(kPins, pins);
}

QCoro::Task<ActionResult> OfflinePins::check(QString pinHash, std::optional<QString> tenantId, Operator &unlocked)
{
    const QJsonObject pins = (co_await _box->getJson(kPins)).value_or(QJsonObject());
    const QJsonObject entry = objectOf(pins.value(offlinePinKey(pinHash, _salt)));
    // Another tenant's entry counts as no entry at all.
    const bool known = !entry.isEmpty() && tenantId && !tenantId->isEmpty()
        && textOrNone(entry.value(u"tenant"_s)) == tenantId;
    const QDateTime at = parseLocal(entry.value(u"at"_s));
    // Whole days are compared, so an age of 30 days and 23 hours still gives 30 and passes.
    if (known && at.isValid() && at.secsTo(Clock::now()) / 86400 <= maxAgeDays) {
        unlocked = Operator::fromJson(objectOf(entry.value(u"op"_s)));
        co_await clearAttempts();
        co_return ActionResult();
    }
    // A known but stale PIN is counted as a try too, though its refusal asks for a connection
    // instead of showing the tries left.
    const int count = co_await _bumpAttempts();
    co_return refusal(known, count);
}

QCoro::Task<int> OfflinePins::_bumpAttempts()
{
    const QJsonObject attempts = (co_await _box->getJson(kAttempts)).value_or(QJsonObject());
    // The protected store may drop writes; the count of this run is kept here too, so a failing store can
    // never give the guesser fresh tries.
    const int count = std::max(int(intOf(attempts.value(u"n"_s))), _tries) + 1;
    const QJsonObject entry = attemptsEntry(count);
    // Memory is updated before the write is awaited, so a check that starts meanwhile counts on
    // from here.
    _tries = int(intOf(entry.value(u"n"_s)));
    if (entry.contains(u"until"_s))
        _until = parseLocal(entry.value(u"until"_s));
    co_await _box->setJson(kAttempts, entry);
    // The count from before the reset is returned: at the limit that is 10, from which refusal
    // tells a lock-out, while _tries is already 0.
    co_return count;
}

QCoro::Task<> OfflinePins::clearAttempts()
{
    _tries = 0;
    _until.reset();
    co_await _box->setJson(kAttempts, std::nullopt);
}

QCoro::Task<> OfflinePins::forget()
{
    // Only the PINs go; wrong tries and a running lock-out stay, so signing out does not clear
    // them.
    co_await _box->setJson(kPins, std::nullopt);
}
