/*
 * Converts a printer's settings between the stored JSON map and the struct. Reading repairs
 * instead of rejecting: a missing or unknown mode word becomes the system printer, and odd widths
 * and copy counts are replaced by allowed ones. Both directions take the mode words from one
 * table, so what toJson() writes, from() reads back.
 */
#include "printing/printer_settings.h"

#include "core/api.h"
#include "core/word_table.h"

#include <QJsonValue>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr WordRow<PrintMode> modeWords[] = {
    {PrintMode::system, u"system"},
    {PrintMode::network, u"network"},
    {PrintMode::off, u"off"},
};

} // namespace

QString printModeKey(PrintMode mode) { return wordOf(modeWords, mode); }
std::optional<PrintMode> printModeOf(const QString &key) { return keyOf(modeWords, key); }

PrinterSettings PrinterSettings::from(const QJsonObject &map)
{
    PrinterSettings s;
    if (const std::optional<QString> mode = textOrNone(map.value(u"mode"_s)))
        s.mode = printModeOf(*mode).value_or(PrintMode::system);
    s.host = textOrNone(map.value(u"host"_s)).value_or(QString());
    const QJsonValue port = map.value(u"port"_s);
    // Clamped before the narrowing to int, so a huge stored number cannot wrap round into a
    // plausible port: 70000 becomes 65536 and -5 becomes -1, both still outside the TCP range.
    s.port = port.isNull() || port.isUndefined() ? 9100 : int(std::clamp<int64_t>(intOf(port), -1, 65536));
    s.paper = intOf(map.value(u"paper"_s)) == 58 ? 58 : 80;
    s.copies = int(std::clamp<int64_t>(intOf(map.value(u"copies"_s)), 1, 3));
    // Only a literal false turns this off, while the drawer needs a literal true; a missing key
    // thus gives the struct's own default in both cases.
    s.autoPrint = map.value(u"auto"_s) != QJsonValue(false);
    s.drawer = map.value(u"drawer"_s) == QJsonValue(true);
    s.system_printer = textOrNone(map.value(u"system_printer"_s));
    s.raw_windows = map.value(u"raw_windows"_s) != QJsonValue(false);
    return s;
}

QJsonObject PrinterSettings::toJson() const
{
    // QJsonObject orders its keys itself; the stored text is sorted, which readers do not mind.
    QJsonObject o;
    o.insert(u"mode"_s, printModeKey(mode));
    o.insert(u"host"_s, host);
    o.insert(u"port"_s, port);
    o.insert(u"paper"_s, paper);
    o.insert(u"copies"_s, copies);
    o.insert(u"auto"_s, autoPrint);
    o.insert(u"drawer"_s, drawer);
    o.insert(u"system_printer"_s, system_printer ? QJsonValue(*system_printer) : QJsonValue(QJsonValue::Null));
    o.insert(u"raw_windows"_s, raw_windows);
    return o;
}
