/*
 * Keeps two separate name tables, filled by the constructors of registration objects and read by
 * the find functions. The same name may therefore exist once in each table.
 */
#include "calls.h"

#include <QHash>
#include <stdexcept>

namespace {

// A static inside the function is built on first use, so registration objects in other source
// files can fill it during static initialisation, whatever order they run in.
QHash<QString, CallDef> &rpcs()
{
    static QHash<QString, CallDef> m;
    return m;
}

QHash<QString, CallDef> &functions()
{
    static QHash<QString, CallDef> m;
    return m;
}

void add(QHash<QString, CallDef> &m, CallDef d)
{
    if (m.contains(d.name))
        throw std::logic_error("call registered twice: " + d.name.toStdString());
    m.insert(d.name, std::move(d));
}

} // namespace

// The pointer leads into the hash itself; a later insert may move the entries, so registration
// must be finished before pointers are kept.
const CallDef *findRpc(const QString &name)
{
    auto it = rpcs().constFind(name);
    return it == rpcs().constEnd() ? nullptr : &*it;
}

const CallDef *findFunction(const QString &name)
{
    auto it = functions().constFind(name);
    return it == functions().constEnd() ? nullptr : &*it;
}

RpcRegistration::RpcRegistration(const QString &name, CallHandler handler, Effect effect)
{
    add(rpcs(), {name, std::move(handler), Access::session, effect});
}

FunctionRegistration::FunctionRegistration(const QString &name, CallHandler handler, Access access)
{
    add(functions(), {name, std::move(handler), access, Effect::writes});
}

QString textParam(const QJsonObject &p, const QString &key)
{
    return optTextParam(p, key).value_or(QString());
}

std::optional<QString> optTextParam(const QJsonObject &p, const QString &key)
{
    const QJsonValue v = p.value(key);
    if (v.isString())
        return v.toString();
    // Seventeen significant digits identify a double exactly: 5 becomes "5", but 0.1 becomes
    // "0.10000000000000001".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return QString::fromLatin1(v.toBool() ? "true" : "false");
    return std::nullopt;
}
