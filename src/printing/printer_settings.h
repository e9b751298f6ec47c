#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>

// Where a printer's pages go: an installed printer (or the print dialog), an ESC/POS printer on the
// network, or nowhere.
enum class PrintMode { system, network, off };

// "system", "network", "off": the word stored under "mode".
QString printModeKey(PrintMode mode);
std::optional<PrintMode> printModeOf(const QString &key);

// One printer's settings, as kept in the store documents "printer" and "printer_kitchen".
struct PrinterSettings {
    PrintMode mode = PrintMode::system;
    QString host;
    int port = 9100;
    int paper = 80;        // mm: 58 or 80
    int copies = 1;        // 1 to 3
    bool autoPrint = true; // stored as "auto": print after each sale
    bool drawer = false;   // open the cash drawer with each receipt
    std::optional<QString> system_printer; // installed printer; none: ask with the print dialog
    bool raw_windows = true; // ESC/POS as a raw spooler job instead of a PDF

    // Dot width of the paper: 384 for 58 mm, 576 otherwise.
    int dots() const { return paper == 58 ? 384 : 576; }

    // Lenient: any stored map gives usable settings.
    static PrinterSettings from(const QJsonObject &map);
    QJsonObject toJson() const;
};
