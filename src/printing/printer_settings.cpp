#include "printing/printer_settings.h"

#include "core/api.h"

#include <QJsonValue>
#include <algorithm>

PrinterSettings PrinterSettings::from(const QJsonObject &map)
{
    PrinterSettings s;
    s.mode = toS(map.value(QLatin1String("mode"))).value_or(QStringLiteral("system"));
    s.host = toS(map.value(QLatin1String("host"))).value_or(QString());
    const QJsonValue port = map.value(QLatin1String("port"));
    s.port = port.isNull() || port.isUndefined() ? 9100 : int(std::clamp<int64_t>(toI(port), -1, 65536));
    s.paper = toI(map.value(QLatin1String("paper"))) == 58 ? 58 : 80;
    s.copies = int(std::clamp<int64_t>(toI(map.value(QLatin1String("copies"))), 1, 3));
    s.autoPrint = map.value(QLatin1String("auto")) != QJsonValue(false);
    s.drawer = map.value(QLatin1String("drawer")) == QJsonValue(true);
    s.system_printer = toS(map.value(QLatin1String("system_printer")));
    s.raw_windows = map.value(QLatin1String("raw_windows")) != QJsonValue(false);
    return s;
}

QJsonObject PrinterSettings::toJson() const
{
    // QJsonObject orders its keys itself; the stored text is sorted, which readers do not mind.
    QJsonObject o;
    o.insert(QLatin1String("mode"), mode);
    o.insert(QLatin1String("host"), host);
    o.insert(QLatin1String("port"), port);
    o.insert(QLatin1String("paper"), paper);
    o.insert(QLatin1String("copies"), copies);
    o.insert(QLatin1String("auto"), autoPrint);
    o.insert(QLatin1String("drawer"), drawer);
    o.insert(QLatin1String("system_printer"), system_printer ? QJsonValue(*system_printer) : QJsonValue(QJsonValue::Null));
    o.insert(QLatin1String("raw_windows"), raw_windows);
    return o;
}
