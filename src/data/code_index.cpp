/*
 * Keeps ids by code in two hashes: a code has entries in _more only while _first holds it, so
 * lookups can stop when _first lacks the code. Inserting the same pair twice stores it twice.
 */
#include "data/code_index.h"

void CodeIndex::insert(const QString &code, const QString &id)
{
    const auto held = _first.constFind(code);
    if (held == _first.constEnd())
        _first.insert(code, id);
    else
        _more.insert(code, id);
}

void CodeIndex::remove(const QString &code, const QString &id)
{
    // Must come before the promotion below, or a duplicate of the removed id could take the first
    // place.
    _more.remove(code, id);
    const auto held = _first.find(code);
    if (held == _first.end() || *held != id)
        return;
    // Another product carrying the code takes the first place.
    if (const auto other = _more.find(code); other != _more.end()) {
        *held = other.value();
        _more.erase(other);
    } else {
        _first.erase(held);
    }
}

bool CodeIndex::shared() const
{
    // An empty hash may own no data and so report itself as not detached, though nothing would be
    // copied.
    const auto shared = [](const auto &c) { return !c.isEmpty() && !c.isDetached(); };
    return shared(_first) || shared(_more);
}

QStringList CodeIndex::idsOf(const QString &code) const
{
    const auto held = _first.constFind(code);
    if (held == _first.constEnd())
        return {};
    QStringList ids{*held};
    for (auto it = _more.constFind(code); it != _more.cend() && it.key() == code; ++it)
        ids.append(it.value());
    return ids;
}
