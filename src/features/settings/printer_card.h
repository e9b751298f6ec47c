#pragma once
#include "core/action_result.h"
#include "printing/printer_settings.h"
#include "ui/card.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <utility>

class AppServices;
class LabeledField;
class QPushButton;
class QVBoxLayout;

// One printer of the till (the receipt printer, or the kitchen printer with `kitchen`): a working copy of
// its settings, every change stored at once, the network address checked before it is stored, the
// installed printers to choose from, and a test print.
class PrinterCard : public ui::Card {
    Q_OBJECT
public:
    PrinterCard(AppServices &services, bool kitchen, QWidget *parent = nullptr);

    const PrinterSettings &working() const { return _s; }
    bool testing() const { return _testing; }
    // True once the installed printers have been listed (in the background, after the card is made).
    bool systemListed() const { return _systemLoaded; }
    // Whether the address is a dotted IPv4 address or a host name.
    static bool validHost(const QString &host);
    // The port as typed: decimal, an optional sign, or hexadecimal with 0x; 0 when it is no number.
    static int parsePort(const QString &text);

    // Stores the working copy (the address and port checked first in network mode); the refusal text when
    // they are not valid.
    QCoro::Task<ActionResult> save();

private:
    void _rebuild();
    // The pieces of the card, top to bottom; each adds its rows to `col` of `content`.
    void _addHeading(QVBoxLayout *col, QWidget *content);
    void _addAddress(QVBoxLayout *col, QWidget *content);
    void _addSystemPrinter(QVBoxLayout *col, QWidget *content);
    void _addPaper(QVBoxLayout *col, QWidget *content);
    void _addCopies(QVBoxLayout *col, QWidget *content);
    void _addSwitches(QVBoxLayout *col, QWidget *content);
    QPushButton *_testButton(QWidget *content);
    // Saves, and shows a refusal.
    QCoro::Task<> _saveAndTell();
    void _set(std::function<void(PrinterSettings &)> change);
    QCoro::Task<> _test();
    // The test page to the printer; the printer's refusal when it was not sent.
    QCoro::Task<ActionResult> _sendTest();
    QCoro::Task<> _loadSystem();

    AppServices &_services;
    bool _kitchen;
    PrinterSettings _s;
    QString _host;
    QString _port;
    bool _testing = false;
    QList<std::pair<QString, QString>> _systemList;
    bool _systemLoaded = false;
    LabeledField *_hostField = nullptr;
    LabeledField *_portField = nullptr;
};
