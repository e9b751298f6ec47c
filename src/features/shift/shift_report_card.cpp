/*
 * Lays out one shift's JSON report as a card of label and value rows, with a button that calls the
 * caller's print function. The figures are read from the report and not added up here, so the card
 * shows what the report says even where rows would not sum. Rows that may not apply, such as
 * refunds, cash moves and counted amounts, are tested one by one and left out. The kv and diffChip
 * helpers are shared with the shift screen, so a change to them shows there too.
 */
#include "features/shift/shift_report_card.h"

#include "core/api.h"
#include "core/format.h"
#include "ui/theme.h"
#include "data/record_fields.h"
#include "data/shift_methods.h"
#include "printing/shift_report.h"
#include "ui/status_chip.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace shift_ui {

QWidget *kv(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 3, 0, 3);
    auto *l = ui::label(label, textRole::body, row);
    l->setWordWrap(false);
    auto *v = ui::label(value, textRole::titleSmall, row);
    v->setWordWrap(false);
    v->setObjectName(u"kvValue"_s);
    h->addWidget(l, 1);
    h->addWidget(v);
    return row;
}

ui::StatusChip *diffChip(double d, QWidget *parent)
{
    if (d == 0)
        return new ui::StatusChip({.label = u"مطابق"_s, .color = tone::green}, parent);
    if (d > 0)
        return new ui::StatusChip({.label = u"زيادة "_s + money(d), .color = tone::amber}, parent);
    // The sign is turned because the word already says shortage: -12.5 is shown as a shortage of
    // 12.5.
    return new ui::StatusChip({.label = u"عجز "_s + money(-d), .color = tone::red}, parent);
}

} // namespace shift_ui

namespace {

QColor alpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

// A chip at the row's end.
QWidget *chipRow(ui::StatusChip *chip, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 2, 0, 2);
    // The chip arrives with another parent; from here the row owns it and deletes it.
    chip->setParent(w);
    h->addStretch(1);
    h->addWidget(chip);
    return w;
}

} // namespace

// The border is worked out in the base initialiser, which runs before the report is moved into
// _report. It is red for a difference either way, so a surplus of 5 gives a red border around an
// amber chip.
ShiftReportCard::ShiftReportCard(QJsonObject report, std::function<void()> onPrint, QWidget *parent)
    : ui::Card({.borderColor = alpha(numberOf(report.value("cash_difference")) == 0 ? tone::green : tone::red, 0.4)},
            parent),
      _report(std::move(report))
{
    setObjectName(u"shiftReportCard"_s);
    // Read from the member, since the parameter has been moved from by now.
    const QJsonObject &r = _report;
    const auto d = [&r](const char *k) { return numberOf(r.value(QLatin1String(k))); };
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const auto add = [&](const QString &label, const QString &value) { col->addWidget(shift_ui::kv(label, value, body)); };

    auto *head = new QHBoxLayout;
    const bool closed = textOrNone(r.value("status")).value_or(QString()) == u"closed"_s;
    auto *title = ui::label(closed ? u"نتيجة الموازنة"_s : u"الوردية"_s, textRole::titleMedium, body);
    title->setObjectName(u"reportTitle"_s);
    auto *print = new QPushButton(u"طباعة"_s, body);
    print->setObjectName(u"reportPrint"_s);
    print->setProperty("variant", u"text"_s);
    print->setIcon(icons::icon(icons::print, tone::blue, 18));
    // The function is called without a test, so the caller must pass one that can be called.
    connect(print, &QPushButton::clicked, this, [onPrint] { onPrint(); });
    head->addWidget(title, 1);
    head->addWidget(print);
    col->addLayout(head);

    add(u"عدد الفواتير"_s, QString::number(intOf(r.value("orders"))));
    add(u"إجمالي المبيعات"_s, money(d("sales"), true));
    for (const ShiftMethod &m : shiftMethods(r))
        add(u"  "_s + shiftMethodLabel(m.code), money(m.amount));
    if (d("refunds") > 0)
        add(u"المرتجعات"_s, money(d("refunds")));
    col->addWidget(ui::divider(body));
    add(u"العهدة"_s, money(d("opening_cash")));
    add(u"مبيعات نقدية"_s, money(d("cash_sales")));
    // Money leaving the drawer gets its minus sign here: the report holds these amounts as
    // positive numbers, and one of 0 leaves no row.
    if (d("cash_refunds") > 0)
        add(u"مرتجعات نقدية"_s, ltr(u"-"_s + money(d("cash_refunds"))));
    if (d("cash_in") > 0)
        add(u"إيداع"_s, money(d("cash_in")));
    if (d("cash_out") > 0)
        add(u"سحب"_s, ltr(u"-"_s + money(d("cash_out"))));
    add(u"النقد المتوقع"_s, money(d("expected_cash"), true));
    // The count and its verdict appear together or not at all; a report without a counted amount
    // stops at the expected cash.
    if (hasValue(r.value("counted_cash"))) {
        add(u"النقد المعدود"_s, money(d("counted_cash"), true));
        col->addWidget(chipRow(shift_ui::diffChip(d("cash_difference"), body), body));
    }
    // The card total is optional when a shift is closed, so this block stands on its own and is
    // judged by card_difference, apart from the cash.
    if (hasValue(r.value("counted_card"))) {
        auto *cardBlock = new QWidget(body);
        cardBlock->setObjectName(u"cardBlock"_s);
        auto *cc = new QVBoxLayout(cardBlock);
        cc->setContentsMargins(0, 0, 0, 0);
        cc->setSpacing(2);
        cc->addWidget(ui::divider(cardBlock));
        cc->addWidget(shift_ui::kv(u"الشبكة المتوقعة"_s, money(d("expected_card")), cardBlock));
        cc->addWidget(shift_ui::kv(u"الشبكة حسب الجهاز"_s, money(d("counted_card")), cardBlock));
        cc->addWidget(chipRow(shift_ui::diffChip(d("card_difference"), cardBlock), cardBlock));
        col->addWidget(cardBlock);
    }
    setChild(body);
}
