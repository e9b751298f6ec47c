/*
 * Turns JSON descriptions into fault rules and hands them out to matching requests until their
 * counts run out. fromJson checks a rule, add appends it, and take gives the earliest match and
 * uses up one of its count. One mutex guards both the rules and the release flag; pause gives it
 * up while it waits, so other calls are not held back by a delay. Release is lasting: nothing here
 * resets the flag, so later pauses return at once.
 */
#include "faults.h"

// Fills f as it goes, so after an error text f may be half changed and should be discarded. A
// missing count becomes 1 and a missing status 503, but a missing delay_ms becomes 0, which the
// delaying kinds refuse.
std::optional<QString> Fault::fromJson(const QJsonObject &o, Fault &f)
{
    static const QList<std::pair<QString, Kind>> kinds{{"status", Kind::status},
                                                       {"delay", Kind::delay},
                                                       {"delay_body", Kind::delayBody},
                                                       {"trickle_body", Kind::trickleBody},
                                                       {"drop_before", Kind::dropBefore},
                                                       {"drop_after", Kind::dropAfter}};
    const QString kind = o.value(QLatin1String("kind")).toString(QStringLiteral("status"));
    bool known = false;
    for (const auto &[name, k] : kinds)
        if (name == kind) {
            f.kind = k;
            known = true;
        }
    if (!known)
        return QStringLiteral("unknown fault kind: %1").arg(kind);
    f.path = o.value(QLatin1String("path")).toString();
    f.method = o.value(QLatin1String("method")).toString().toUpper();
    f.count = o.value(QLatin1String("count")).toInt(1);
    f.status = o.value(QLatin1String("status")).toInt(503);
    f.delayMs = o.value(QLatin1String("delay_ms")).toInt(0);
    f.body = o.value(QLatin1String("body")).toObject();
    f.hasRaw = o.contains(QLatin1String("text")) || o.contains(QLatin1String("hex"));
    // "text" wins when both keys are given.
    if (o.contains(QLatin1String("text")))
        f.raw = o.value(QLatin1String("text")).toString().toUtf8();
    else if (o.contains(QLatin1String("hex")))
        f.raw = QByteArray::fromHex(o.value(QLatin1String("hex")).toString().toLatin1());
    if (f.count < 1)
        return QStringLiteral("count must be 1 or more");
    if (f.kind == Kind::status && (f.status < 100 || f.status > 599))
        return QStringLiteral("status must be an HTTP status");
    if ((f.kind == Kind::delay || f.kind == Kind::delayBody || f.kind == Kind::trickleBody) &&
        (f.delayMs < 1 || f.delayMs > 120000))
        return QStringLiteral("delay_ms must be 1 to 120000");
    return std::nullopt;
}

void Faults::add(const Fault &f)
{
    std::lock_guard<std::mutex> g(_lock);
    _rules.append(f);
}

void Faults::clear()
{
    std::lock_guard<std::mutex> g(_lock);
    _rules.clear();
}

// Rules are tried in the order they were added. With a count of 2, the first matching request
// leaves 1 and the second removes the rule, so a later rule for the same path only then gets its
// turn.
std::optional<Fault> Faults::take(const QString &method, const QString &path)
{
    std::lock_guard<std::mutex> g(_lock);
    for (qsizetype i = 0; i < _rules.size(); ++i) {
        Fault &f = _rules[i];
        if (!path.startsWith(f.path) || (!f.method.isEmpty() && f.method != method))
            continue;
        // Copied before the count drops, because removeAt leaves the reference f invalid. The copy
        // therefore carries the count as it was before this request.
        Fault hit = f;
        if (--f.count == 0)
            _rules.removeAt(i);
        return hit;
    }
    return std::nullopt;
}

int Faults::pending()
{
    std::lock_guard<std::mutex> g(_lock);
    int n = 0;
    for (const Fault &f : _rules)
        n += f.count;
    return n;
}

void Faults::pause(std::chrono::milliseconds ms)
{
    std::unique_lock<std::mutex> g(_lock);
    // The condition is checked before waiting and after each wake-up, so an earlier release is not
    // missed and a spurious wake-up does not shorten the delay.
    _released.wait_for(g, ms, [this] { return _releasing; });
}

void Faults::release()
{
    {
        std::lock_guard<std::mutex> g(_lock);
        _releasing = true;
    }
    _released.notify_all();
}
