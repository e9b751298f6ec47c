/*
 * Overloads PrintTo, which GoogleTest finds through the argument's type, so the overloads stand in
 * the global namespace like the types they print.
 */
#pragma once
// Readable failure messages for Qt values in GoogleTest (every test program includes this first).
#include "core/action_result.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// Hex shows control bytes that plain text would hide: the bytes 0x1B 0x40 print as QByteArray(1b
// 40).
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << "QByteArray(" << b.toHex(' ').toStdString() << ")"; }
inline void PrintTo(const QJsonObject &o, std::ostream *os) { *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }
inline void PrintTo(const ActionResult &r, std::ostream *os)
{
    if (r)
        *os << "done";
    else
        *os << "refused (" << int(r.kind()) << ") \"" << r.text().toStdString() << '"';
}
