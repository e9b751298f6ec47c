/*
 * Edits one printer's settings through a working copy, `_s`, that the whole card is drawn from.
 * Each control passes a small change to _set, which applies it to the copy, draws the card again
 * and starts a background save. The address fields work differently: their text waits in `_host`
 * and `_port` and enters `_s` only once save() has accepted it. A test print runs save() first, so
 * the page goes out with the settings on screen. The installed printers arrive from a background
 * task after the first drawing.
 */
#include "features/settings/printer_card.h"

#include "app/app_services.h"
#include "core/background.h"
#include "ui/theme.h"
#include "printing/printer_service.h"
#include "services/business_profile.h"
#include "ui/action_finish.h"
#include "ui/alive.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/section_title.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression &ipv4()
{
    // Built on the first call and shared after that. The anchored form makes the whole text match,
    // so an address followed by other characters is not accepted.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        u"((25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.){3}(25[0-5]|2[0-4]\\d|1?\\d?\\d)"_s));
    return re;
}

const QRegularExpression &hostname()
{
    // Labels joined by single dots. A label has 1 to 63 characters (first, up to 61 inside, last)
    // and starts and ends with a letter or digit: "printer-1.local" matches, "-printer" and "a..b"
    // do not.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        u"[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*"_s));
    return re;
}

// A single-choice row of segments; the chosen one is checked.
QWidget *segments(const QList<std::pair<QString, QString>> &options, const QString &chosen, const QString &name,
                  std::function<void(const QString &)> onChoose, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the others. When
    // `chosen` equals none of the values, the row starts with nothing checked.
    auto *group = new QButtonGroup(w);
    const Theme &th = currentTheme();
    for (const auto &[label, value] : options) {
        auto *b = new QPushButton(label, w);
        b->setObjectName(u"segment_"_s + value);
        b->setCheckable(true);
        b->setChecked(value == chosen);
        b->setProperty("variant", u"outlined"_s);
        b->setStyleSheet(u"QPushButton { border-radius: 0px; min-height: 40px; } "
                                        "QPushButton:checked { background-color: %1; color: %2; }"_s
                             .arg(th.colors.secondaryContainer.name(), th.colors.onSurface.name()));
        group->addButton(b);
        // Uses clicked, not toggled: setChecked above and the group's own unchecking do not emit
        // it, so drawing the row never counts as a choice. The callback is copied because it
        // outlives this function.
        QObject::connect(b, &QPushButton::clicked, w, [onChoose, value] { onChoose(value); });
        row->addWidget(b, 1);
    }
    return w;
}

// A switch row: title with an optional subtitle, the toggle at the end.
QCheckBox *toggle(QVBoxLayout *col, const QString &title, const QString &subtitle, bool on, const QString &name,
                  std::function<void(bool)> onToggle, QWidget *parent)
{
    auto *box = new QCheckBox(title, parent);
    box->setObjectName(name);
    box->setChecked(on);
    // Connected after setChecked on purpose. toggled is also emitted for changes made in code, so
    // the other order would call onToggle while the card is being drawn, and that leads through
    // _set to another rebuild.
    QObject::connect(box, &QCheckBox::toggled, parent, [onToggle](bool v) { onToggle(v); });
    col->addWidget(box);
    if (!subtitle.isEmpty()) {
        auto *sub = ui::label(subtitle, textRole::bodySmall, parent);
        ui::setMuted(sub);
        col->addWidget(sub);
    }
    return box;
}

} // namespace

PrinterCard::PrinterCard(AppServices &services, bool kitchen, QWidget *parent)
    : ui::Card({}, parent), _services(services), _kitchen(kitchen)
{
    setObjectName(kitchen ? u"kitchenPrinterCard"_s : u"receiptPrinterCard"_s);
    const PrinterSettings &current = kitchen ? services.printer().kitchenPrinter() : services.printer().receiptPrinter();
    // The trip through JSON gives the card its own settings object, so edits touch only `_s` until
    // save() hands them to the printer service.
    _s = PrinterSettings::from(current.toJson());
    _host = _s.host;
    _port = QString::number(_s.port);
    // The card is drawn before the installed printers are known, so it appears without waiting for
    // them; _loadSystem draws it again if the list matters.
    _rebuild();
    background::spawn(u"installed printers"_s, this, [this] { return _loadSystem(); });
}

QCoro::Task<> PrinterCard::_loadSystem()
{
    // Taken before the wait because the card can be destroyed while the coroutine is suspended.
    // The members below may be touched only after the check.
    auto alive = ui::alive(this);
    const QStringList names = co_await PrinterService::systemPrinters();
    if (!alive)
        co_return;
    _systemList.clear();
    for (const QString &name : names)
        _systemList.append({name, name});
    _systemLoaded = true;
    // Only the system mode shows the list; a rebuild in another would take the focus from a field.
    if (_s.mode == PrintMode::system)
        _rebuild();
}

bool PrinterCard::validHost(const QString &host)
{
    // One match is enough, so text that is no dotted address is still tried as a host name. Empty
    // text, spaces and underscores match neither; save() trims the outer spaces first.
    return ipv4().match(host).hasMatch() || hostname().match(host).hasMatch();
}

int PrinterCard::parsePort(const QString &text)
{
    QString digits = text;
    bool negative = false;
    // The sign is taken off first, then the 0x prefix. "-0x1F" becomes negative, base 16, "1F",
    // which gives -31; "0x238C" gives 9100.
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(u"0x"_s) || digits.startsWith(u"0X"_s)) {
        base = 16;
        digits.remove(0, 2);
    }
    // toInt accepts a sign of its own, so without this check "--5" would lose one sign here and
    // still be read as a number. A bare sign or a bare 0x ends here too.
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
        return 0;
    bool ok = false;
    const int n = digits.toInt(&ok, base);
    // A number too large for int also clears `ok` and gives 0. Callers can't tell that from a
    // typed 0, which does no harm in save(), where ports below 1 are refused.
    return ok ? (negative ? -n : n) : 0;
}

void PrinterCard::_rebuild()
{
    // The typed text is kept before the fields are replaced, so a half-written address survives a
    // rebuild caused by another control.
    if (_hostField)
        _host = _hostField->text();
    if (_portField)
        _port = _portField->text();
    // The old fields belong to the content being replaced, and _addAddress sets the pointers again
    // only in network mode. In the other modes null tells save() to use the kept text.
    _hostField = nullptr;
    _portField = nullptr;
    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    _addHeading(col, content);
    if (_s.mode == PrintMode::network)
        _addAddress(col, content);
    if (_s.mode == PrintMode::system)
        _addSystemPrinter(col, content);
    // With printing off, only the heading and the mode choice remain, so the user can still switch
    // it back on.
    if (_s.mode != PrintMode::off) {
        _addPaper(col, content);
        _addCopies(col, content);
        _addSwitches(col, content);
        col->addWidget(_testButton(content));
    }
    setChild(content);
}

void PrinterCard::_addHeading(QVBoxLayout *col, QWidget *content)
{
    col->addWidget(new ui::SectionTitle({.title = _kitchen ? u"طابعة المطبخ"_s : u"الطابعة"_s,
                                     .icon = _kitchen ? icons::kitchen : icons::print},
                                    content));
    if (_kitchen) {
        auto *note = ui::label(u"تطبع من هذا الجهاز تذكرة لكل طلب: رقم الطلب كبير والنوع والطاولة والأصناف بالكميات والملاحظات — بدون أسعار وبدون شعار."_s,
                               textRole::bodySmall, content);
        ui::setMuted(note);
        col->addWidget(note);
    }
    col->addWidget(segments({{u"حرارية (شبكة)"_s, printModeKey(PrintMode::network)},
                             {u"طابعة النظام"_s, printModeKey(PrintMode::system)},
                             {u"بدون"_s, printModeKey(PrintMode::off)}},
                            printModeKey(_s.mode), u"mode"_s,
                            [this](const QString &v) {
                                // A key that printModeOf does not know falls back to the system
                                // printer.
                                const PrintMode mode = printModeOf(v).value_or(PrintMode::system);
                                _set([mode](PrinterSettings &s) { s.mode = mode; });
                            },
                            content));
}

void PrinterCard::_addAddress(QVBoxLayout *col, QWidget *content)
{
    // Typing alone stores nothing. The address is saved when a field is submitted, or along with
    // any other change, since save() reads the fields itself.
    const auto submit = [this](const QString &) { background::spawn(u"printer save"_s, this, [this] { return _saveAndTell(); }); };
    auto *fields = new QHBoxLayout;
    fields->setSpacing(8);
    _hostField = new LabeledField({.label = u"عنوان الطابعة (IP)"_s, .hint = u"192.168.1.100"_s,
                                   .ltr = true, .onSubmitted = submit},
                                  content);
    _hostField->setObjectName(u"hostField"_s);
    _hostField->setText(_host);
    _portField = new LabeledField({.label = u"المنفذ"_s, .keyboard = LabeledField::Keyboard::number, .ltr = true,
                                   .onSubmitted = submit},
                                  content);
    _portField->setObjectName(u"portField"_s);
    _portField->setText(_port);
    fields->addWidget(_hostField, 3);
    fields->addWidget(_portField, 1);
    col->addLayout(fields);
    auto *note = ui::label(u"الطابعة والجهاز لازم يكونون على نفس شبكة الواي فاي. العنوان تلقاه في ورقة الإعدادات اللي تطبعها الطابعة."_s,
                           textRole::bodySmall, content);
    ui::setMuted(note);
    col->addWidget(note);
}

void PrinterCard::_addSystemPrinter(QVBoxLayout *col, QWidget *content)
{
    col->addWidget(ui::label(u"الطابعة (طباعة مباشرة بدون نافذة)"_s, textRole::bodySmall, content));
    auto *choice = new QComboBox(content);
    choice->setObjectName(u"systemPrinter"_s);
    choice->addItem(u"اسألني كل مرة"_s, QString());
    // Index 0, "ask every time", is also shown when the stored printer is not in the list, for
    // example before the list has loaded. `_s` keeps its stored name until the user picks an
    // entry.
    int chosen = 0;
    for (const auto &[name, url] : _systemList) {
        choice->addItem(name, url);
        if (_s.system_printer && *_s.system_printer == url)
            chosen = choice->count() - 1;
    }
    choice->setCurrentIndex(chosen);
    // activated comes only from a choice by the user, so setCurrentIndex above does not start a
    // save. The empty value of the first entry is stored as no printer.
    connect(choice, &QComboBox::activated, this, [this, choice](int i) {
        const QString url = choice->itemData(i).toString();
        _set([url](PrinterSettings &s) { s.system_printer = url.isEmpty() ? std::nullopt : std::optional<QString>(url); });
    });
    col->addWidget(choice);
    if (_s.system_printer)
        toggle(col, u"طابعة إيصالات حرارية (إرسال مباشر)"_s,
               u"شغّلها لطابعات الكاشير — الإيصال يطلع كامل وبعرض الورق. أطفئها لطابعة ورق A4 العادية."_s, _s.raw_windows,
               u"rawSwitch"_s, [this](bool v) { _set([v](PrinterSettings &s) { s.raw_windows = v; }); }, content);
}

void PrinterCard::_addPaper(QVBoxLayout *col, QWidget *content)
{
    auto *paper = new QHBoxLayout;
    paper->addWidget(new QLabel(u"عرض الورق"_s, content), 1);
    // Segments carry text, so the width goes out as "80" and comes back through toInt as 80.
    auto *paperChoice = segments({{u"58 مم"_s, u"58"_s}, {u"80 مم"_s, u"80"_s}},
                                 QString::number(_s.paper), u"paper"_s,
                                 [this](const QString &v) { _set([n = v.toInt()](PrinterSettings &s) { s.paper = n; }); }, content);
    paper->addWidget(paperChoice, 1);
    col->addLayout(paper);
}

void PrinterCard::_addCopies(QVBoxLayout *col, QWidget *content)
{
    auto *copies = new QHBoxLayout;
    copies->addWidget(new QLabel(u"عدد النسخ"_s, content), 1);
    auto *minus = new QPushButton(u"−"_s, content);
    minus->setObjectName(u"copiesMinus"_s);
    minus->setProperty("variant", u"text"_s);
    // The range of 1 to 3 is kept twice: the buttons are disabled at the ends, and the handlers
    // clamp, so a plus at 3 gives min(3, 4) = 3. The handlers work on the current `_s`, not on the
    // number drawn here.
    minus->setEnabled(_s.copies > 1);
    auto *count = new QLabel(QString::number(_s.copies), content);
    count->setObjectName(u"copies"_s);
    count->setStyleSheet(u"font-size: %1px; font-weight: 700;"_s.arg(currentTheme().px(16)));
    auto *plus = new QPushButton(u"+"_s, content);
    plus->setObjectName(u"copiesPlus"_s);
    plus->setProperty("variant", u"text"_s);
    plus->setEnabled(_s.copies < 3);
    connect(minus, &QPushButton::clicked, this, [this] { _set([](PrinterSettings &s) { s.copies = std::max(1, s.copies - 1); }); });
    connect(plus, &QPushButton::clicked, this, [this] { _set([](PrinterSettings &s) { s.copies = std::min(3, s.copies + 1); }); });
    copies->addWidget(minus);
    copies->addWidget(count);
    copies->addWidget(plus);
    col->addLayout(copies);
}

void PrinterCard::_addSwitches(QVBoxLayout *col, QWidget *content)
{
    toggle(col, _kitchen ? u"تطبع تلقائياً مع كل طلب"_s : u"طباعة تلقائية بعد كل بيع"_s, QString(), _s.autoPrint,
           u"autoSwitch"_s, [this](bool v) { _set([v](PrinterSettings &s) { s.autoPrint = v; }); }, content);
    // The drawer switch is never shown for the kitchen. For the receipt printer it needs network
    // mode, or a chosen system printer with direct sending on. Hiding it leaves the stored
    // `drawer` value as it is.
    const bool drawerShown = !_kitchen && (_s.mode == PrintMode::network ||
                                           (_s.mode == PrintMode::system && _s.system_printer && _s.raw_windows));
    if (drawerShown)
        toggle(col, u"فتح درج النقود مع الطباعة"_s, u"للدرج الموصول بالطابعة"_s, _s.drawer, u"drawerSwitch"_s,
               [this](bool v) { _set([v](PrinterSettings &s) { s.drawer = v; }); }, content);
}

QPushButton *PrinterCard::_testButton(QWidget *content)
{
    auto *test = new QPushButton(_testing ? QString() : u"طباعة تجربة"_s, content);
    test->setObjectName(u"testPrint"_s);
    test->setProperty("variant", u"outlined"_s);
    // Disabled while a test runs, so a second one can't be started from the card; _test redraws
    // the button through `_testing`.
    test->setEnabled(!_testing);
    if (_testing) {
        auto *inner = new QHBoxLayout(test);
        inner->addWidget(new ui::Spinner(18, std::nullopt, test), 0, Qt::AlignCenter);
    } else {
        test->setIcon(icons::icon(icons::receipt, currentTheme().colors.primary, 20));
    }
    connect(test, &QPushButton::clicked, this,
            [this] { background::spawn(u"test print"_s, this, [this] { return _test(); }); });
    return test;
}

// The change stays in `_s` even if the save is refused. With an empty host in network mode,
// raising the copies from 1 to 2 shows 2 along with the refusal, and the next accepted save stores
// it.
void PrinterCard::_set(std::function<void(PrinterSettings &)> change)
{
    change(_s);
    _rebuild();
    background::spawn(u"printer save"_s, this, [this] { return _saveAndTell(); });
}

QCoro::Task<ActionResult> PrinterCard::save()
{
    if (_hostField)
        _host = _hostField->text();
    if (_portField)
        _port = _portField->text();
    // Other modes skip the address checks, so an unfinished address can't block their saves; it is
    // not copied into `_s` either.
    if (_s.mode == PrintMode::network) {
        const QString host = _host.trimmed();
        const int port = parsePort(_port.trimmed());
        if (!validHost(host))
            co_return ActionResult::refused(u"اكتب عنوان IP الطابعة مثل 192.168.1.100"_s);
        if (port < 1 || port > 65535)
            co_return ActionResult::refused(u"رقم المنفذ غير صحيح (عادة 9100)"_s);
        // Both values are set only after both checks, so a refusal leaves the last accepted host
        // and port in place.
        _s.host = host;
        _s.port = port;
    }
    // The copy lives in the coroutine frame, so a change made on the card during the wait can't
    // alter what is being stored.
    const PrinterSettings copy = _s;
    if (_kitchen)
        co_await _services.printer().saveKitchen(copy);
    else
        co_await _services.printer().save(copy);
    co_return ActionResult();
}

QCoro::Task<> PrinterCard::_saveAndTell()
{
    auto alive = ui::alive(this);
    const ActionResult saved = co_await save();
    if (!saved && alive)
        showSnack(this, saved.text(), true);
}

QCoro::Task<> PrinterCard::_test()
{
    // Saves, then sends. A refused address stops here with its message, before the busy state is
    // shown or anything is printed.
    auto alive = ui::alive(this);
    const ActionResult saved = co_await save();
    if (!alive)
        co_return;
    if (!saved) {
        showSnack(this, saved.text(), true);
        co_return;
    }
    // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
    QCoro::Task<ActionResult> work = _sendTest();
    // finishAction gets this callback to switch the busy state; each switch rebuilds the card,
    // which swaps the button text for the spinner and back.
    const std::function<void(bool)> busy = [this](bool on) {
        _testing = on;
        _rebuild();
    };
    if (co_await ui::finishAction(this, busy, std::move(work)))
        showSnack(this, u"تم إرسال صفحة التجربة ✓"_s, false);
}

QCoro::Task<ActionResult> PrinterCard::_sendTest()
{
    if (_kitchen)
        co_return co_await _services.printer().testKitchen();
    // The receipt test needs the seller's details, the kitchen test does not. The local keeps them
    // in the coroutine frame while the page is sent.
    const Seller seller = _services.business().seller();
    co_return co_await _services.printer().testPrint(seller);
}
