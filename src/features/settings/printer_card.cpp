#include "features/settings/printer_card.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "ui/theme.h"
#include "printing/printer_service.h"
#include "services/catalog_service.h"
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

QString t(const char *s)
{
    return QString::fromUtf8(s);
}

const QRegularExpression &ipv4()
{
    static const QRegularExpression re(
        QStringLiteral("^((25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.){3}(25[0-5]|2[0-4]\\d|1?\\d?\\d)$"));
    return re;
}

const QRegularExpression &hostname()
{
    static const QRegularExpression re(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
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
    auto *group = new QButtonGroup(w);
    const Theme &th = currentTheme();
    for (const auto &[label, value] : options) {
        auto *b = new QPushButton(label, w);
        b->setObjectName(QStringLiteral("segment_") + value);
        b->setCheckable(true);
        b->setChecked(value == chosen);
        b->setProperty("variant", QStringLiteral("outlined"));
        b->setStyleSheet(QStringLiteral("QPushButton { border-radius: 0px; min-height: 40px; } "
                                        "QPushButton:checked { background-color: %1; color: %2; }")
                             .arg(th.colors.secondaryContainer.name(), th.colors.onSurface.name()));
        group->addButton(b);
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
    : TCard({}, parent), _services(services), _kitchen(kitchen)
{
    setObjectName(kitchen ? QStringLiteral("kitchenPrinterCard") : QStringLiteral("receiptPrinterCard"));
    const PrinterSettings &current = kitchen ? services.printer().kitchenPrinter() : services.printer().receiptPrinter();
    _s = PrinterSettings::from(current.toJson());
    _host = _s.host;
    _port = QString::number(_s.port);
    _rebuild();
    background::spawn(u"installed printers"_s, [this] { return _loadSystem(); });
}

QCoro::Task<> PrinterCard::_loadSystem()
{
    auto alive = ui::alive(this);
    const QStringList names = co_await PrinterService::systemPrinters();
    if (!alive)
        co_return;
    _systemList.clear();
    for (const QString &name : names)
        _systemList.append({name, name});
    _systemLoaded = true;
    // Only the system mode shows the list; a rebuild in another would take the focus from a field.
    if (_s.mode == u"system"_s)
        _rebuild();
}

bool PrinterCard::validHost(const QString &host)
{
    return ipv4().match(host).hasMatch() || hostname().match(host).hasMatch();
}

int PrinterCard::parsePort(const QString &text)
{
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X"))) {
        base = 16;
        digits.remove(0, 2);
    }
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
        return 0;
    bool ok = false;
    const int n = digits.toInt(&ok, base);
    return ok ? (negative ? -n : n) : 0;
}

void PrinterCard::_rebuild()
{
    const Theme &th = currentTheme();
    if (_hostField)
        _host = _hostField->text();
    if (_portField)
        _port = _portField->text();
    _hostField = nullptr;
    _portField = nullptr;
    auto *content = new QWidget(this);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(new SectionTitle({.title = _kitchen ? t("طابعة المطبخ") : t("الطابعة"),
                                     .icon = _kitchen ? icons::kitchen : icons::print},
                                    content));
    if (_kitchen) {
        auto *note = ui::label(t("تطبع من هذا الجهاز تذكرة لكل طلب: رقم الطلب كبير والنوع والطاولة والأصناف بالكميات والملاحظات — بدون أسعار وبدون شعار."),
                               textRole::bodySmall, content);
        ui::setMuted(note);
        col->addWidget(note);
    }
    col->addWidget(segments({{t("حرارية (شبكة)"), QStringLiteral("network")},
                             {t("طابعة النظام"), QStringLiteral("system")},
                             {t("بدون"), QStringLiteral("off")}},
                            _s.mode, QStringLiteral("mode"),
                            [this](const QString &v) { _set([v](PrinterSettings &s) { s.mode = v; }); }, content));
    const auto submit = [this](const QString &) { background::spawn(QStringLiteral("printer save"), [this]() -> QCoro::Task<> { co_await save(); }); };
    if (_s.mode == QLatin1String("network")) {
        auto *fields = new QHBoxLayout;
        fields->setSpacing(8);
        _hostField = new LabeledField({.label = t("عنوان الطابعة (IP)"), .hint = QStringLiteral("192.168.1.100"),
                                       .ltr = true, .onSubmitted = submit},
                                      content);
        _hostField->setObjectName(QStringLiteral("hostField"));
        _hostField->setText(_host);
        _portField = new LabeledField({.label = t("المنفذ"), .keyboard = LabeledField::Keyboard::number, .ltr = true,
                                       .onSubmitted = submit},
                                      content);
        _portField->setObjectName(QStringLiteral("portField"));
        _portField->setText(_port);
        fields->addWidget(_hostField, 3);
        fields->addWidget(_portField, 1);
        col->addLayout(fields);
        auto *note = ui::label(t("الطابعة والجهاز لازم يكونون على نفس شبكة الواي فاي. العنوان تلقاه في ورقة الإعدادات اللي تطبعها الطابعة."),
                               textRole::bodySmall, content);
        ui::setMuted(note);
        col->addWidget(note);
    }
    if (_s.mode == QLatin1String("system")) {
        col->addWidget(ui::label(t("الطابعة (طباعة مباشرة بدون نافذة)"), textRole::bodySmall, content));
        auto *choice = new QComboBox(content);
        choice->setObjectName(QStringLiteral("systemPrinter"));
        choice->addItem(t("اسألني كل مرة"), QString());
        int chosen = 0;
        for (const auto &[name, url] : _systemList) {
            choice->addItem(name, url);
            if (_s.system_printer && *_s.system_printer == url)
                chosen = choice->count() - 1;
        }
        choice->setCurrentIndex(chosen);
        connect(choice, &QComboBox::activated, this, [this, choice](int i) {
            const QString url = choice->itemData(i).toString();
            _set([url](PrinterSettings &s) { s.system_printer = url.isEmpty() ? std::nullopt : std::optional<QString>(url); });
        });
        col->addWidget(choice);
        if (_s.system_printer)
            toggle(col, t("طابعة إيصالات حرارية (إرسال مباشر)"),
                   t("شغّلها لطابعات الكاشير — الإيصال يطلع كامل وبعرض الورق. أطفئها لطابعة ورق A4 العادية."), _s.raw_windows,
                   QStringLiteral("rawSwitch"), [this](bool v) { _set([v](PrinterSettings &s) { s.raw_windows = v; }); }, content);
    }
    if (_s.mode != QLatin1String("off")) {
        auto *paper = new QHBoxLayout;
        paper->addWidget(new QLabel(t("عرض الورق"), content), 1);
        auto *paperChoice = segments({{t("58 مم"), QStringLiteral("58")}, {t("80 مم"), QStringLiteral("80")}},
                                     QString::number(_s.paper), QStringLiteral("paper"),
                                     [this](const QString &v) { _set([n = v.toInt()](PrinterSettings &s) { s.paper = n; }); }, content);
        paper->addWidget(paperChoice, 1);
        col->addLayout(paper);

        auto *copies = new QHBoxLayout;
        copies->addWidget(new QLabel(t("عدد النسخ"), content), 1);
        auto *minus = new QPushButton(QStringLiteral("−"), content);
        minus->setObjectName(QStringLiteral("copiesMinus"));
        minus->setProperty("variant", QStringLiteral("text"));
        minus->setEnabled(_s.copies > 1);
        auto *count = new QLabel(QString::number(_s.copies), content);
        count->setObjectName(QStringLiteral("copies"));
        count->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700;").arg(th.px(16)));
        auto *plus = new QPushButton(QStringLiteral("+"), content);
        plus->setObjectName(QStringLiteral("copiesPlus"));
        plus->setProperty("variant", QStringLiteral("text"));
        plus->setEnabled(_s.copies < 3);
        connect(minus, &QPushButton::clicked, this, [this] { _set([](PrinterSettings &s) { s.copies = std::max(1, s.copies - 1); }); });
        connect(plus, &QPushButton::clicked, this, [this] { _set([](PrinterSettings &s) { s.copies = std::min(3, s.copies + 1); }); });
        copies->addWidget(minus);
        copies->addWidget(count);
        copies->addWidget(plus);
        col->addLayout(copies);

        toggle(col, _kitchen ? t("تطبع تلقائياً مع كل طلب") : t("طباعة تلقائية بعد كل بيع"), QString(), _s.autoPrint,
               QStringLiteral("autoSwitch"), [this](bool v) { _set([v](PrinterSettings &s) { s.autoPrint = v; }); }, content);
        const bool drawerShown = !_kitchen && (_s.mode == QLatin1String("network") ||
                                               (_s.mode == QLatin1String("system") && _s.system_printer && _s.raw_windows));
        if (drawerShown)
            toggle(col, t("فتح درج النقود مع الطباعة"), t("للدرج الموصول بالطابعة"), _s.drawer, QStringLiteral("drawerSwitch"),
                   [this](bool v) { _set([v](PrinterSettings &s) { s.drawer = v; }); }, content);

        auto *test = new QPushButton(_testing ? QString() : t("طباعة تجربة"), content);
        test->setObjectName(QStringLiteral("testPrint"));
        test->setProperty("variant", QStringLiteral("outlined"));
        test->setEnabled(!_testing);
        if (_testing) {
            auto *inner = new QHBoxLayout(test);
            inner->addWidget(new Spinner(18, std::nullopt, test), 0, Qt::AlignCenter);
        } else {
            test->setIcon(icons::icon(icons::receipt, th.colors.primary, 20));
        }
        connect(test, &QPushButton::clicked, this,
                [this] { background::spawn(QStringLiteral("test print"), [this] { return _test(); }); });
        col->addWidget(test);
    }
    setChild(content);
}

void PrinterCard::_set(std::function<void(PrinterSettings &)> change)
{
    change(_s);
    _rebuild();
    background::spawn(QStringLiteral("printer save"), [this]() -> QCoro::Task<> { co_await save(); });
}

QCoro::Task<bool> PrinterCard::save()
{
    if (_hostField)
        _host = _hostField->text();
    if (_portField)
        _port = _portField->text();
    if (_s.mode == QLatin1String("network")) {
        const QString host = _host.trimmed();
        const int port = parsePort(_port.trimmed());
        if (!validHost(host)) {
            showSnack(this, t("اكتب عنوان IP الطابعة مثل 192.168.1.100"), true);
            co_return false;
        }
        if (port < 1 || port > 65535) {
            showSnack(this, t("رقم المنفذ غير صحيح (عادة 9100)"), true);
            co_return false;
        }
        _s.host = host;
        _s.port = port;
    }
    const PrinterSettings copy = _s;
    if (_kitchen)
        co_await _services.printer().saveKitchen(copy);
    else
        co_await _services.printer().save(copy);
    co_return true;
}

QCoro::Task<> PrinterCard::_test()
{
    auto alive = ui::alive(this);
    const bool stored = co_await save();
    if (!stored || !alive)
        co_return;
    _testing = true;
    _rebuild();
    std::optional<QString> error;
    try {
        if (_kitchen)
            error = co_await _services.printer().testKitchen();
        else
            error = co_await _services.printer().testPrint(_services.catalog().seller());
    } catch (const std::exception &e) {
        error = friendlyError(e);
    }
    if (!alive)
        co_return;
    _testing = false;
    _rebuild();
    if (error)
        showSnack(this, *error, true);
    else
        showSnack(this, t("تم إرسال صفحة التجربة ✓"), false);
}
