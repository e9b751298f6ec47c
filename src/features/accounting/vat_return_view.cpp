/*
 * Builds the on-screen VAT return of one period from the report's JSON: tiles for the output,
 * input and net VAT, a table of the form's lines, the notes and the buttons. The constructor
 * passes the period to ReportView and calls start(); page() turns the JSON into a new widget tree
 * and stores nothing in members. The parsed lines and the net amount go both to the screen and
 * into the VatReturnPrint that the print button carries, so paper and page show the same data. The
 * two note functions depend on the JSON alone, and page() leaves out a note that comes back empty.
 */
#include "features/accounting/vat_return_view.h"

#include "app/app_services.h"
#include "build_config.h"
#include "core/api.h"
#include "core/background.h"
#include "core/format.h"
#include "ui/theme.h"
#include "features/accounting/vat_lines.h"
#include "features/accounting/vat_return_pdf.h"
#include "ui/shell_nav.h"
#include "services/business_profile.h"
#include "ui/icons.h"
#include "ui/stat_tile.h"
#include "ui/card.h"
#include "ui/text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;


VatReturnView::VatReturnView(AppServices &services, Period period, QWidget *parent)
    : ReportView(services, u"vat"_s, u"vat_return"_s, std::move(period), parent)
{
    // Called in this body, where the object is already a VatReturnView: a virtual call to page()
    // made while the base constructor still runs could not reach the override.
    start();
}

QString VatReturnView::adjustmentsNote(const QJsonObject &m)
{
    const int64_t reversals = intOf(m.value(u"input_reversal_count"_s));
    const int64_t recoveries = intOf(m.value(u"input_recovery_count"_s));
    // One positive count is enough for the whole sentence. With 2 reversals and 0 recoveries both
    // halves are written, the second with a 0.
    if (reversals <= 0 && recoveries <= 0)
        return {};
    return u"تعديلات قاعدة 12 شهر: عكس "_s + money(numberOf(m.value(u"input_reversal_vat"_s))) + u" لـ "_s +
           QString::number(reversals) + u" فاتورة غير مدفوعة، واسترداد "_s +
           money(numberOf(m.value(u"input_recovery_vat"_s))) + u" لـ "_s + QString::number(recoveries) +
           u" فاتورة دُفعت."_s;
}

QString VatReturnView::outOfScopeNote(const QJsonObject &m)
{
    const double v = numberOf(m.value(u"sales_out_of_scope"_s));
    // Written as a negated comparison so that NaN, for which every comparison is false, gives no
    // note either, just like zero and negative sums.
    if (!(v > 0))
        return {};
    return u"مبيعات خارج نطاق الضريبة ("_s + money(v) + u") لا تُدرج في الإقرار."_s;
}

// The returned widget has no parent, so the caller has to place it. All that lies on the page
// hangs below it and goes away with it.
QWidget *VatReturnView::page(const QJsonObject &m)
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 24);
    col->setSpacing(10);
    if (m.value(u"_offline"_s).toBool())
        col->addWidget(offlineNote(content));

    auto *tiles = new QHBoxLayout;
    tiles->addWidget(new ui::StatTile({.label = u"ضريبة المبيعات"_s, .value = numberOf(m.value(u"output_vat"_s)),
                                   .icon = icons::receiptLong, .money = true},
                                  content));
    tiles->addWidget(new ui::StatTile({.label = u"ضريبة المشتريات"_s, .value = numberOf(m.value(u"input_vat"_s)),
                                   .icon = icons::shoppingBag, .color = tone::teal, .money = true},
                                  content));
    col->addLayout(tiles);
    const double net = numberOf(m.value(u"net_due"_s));
    // The sign picks the wording and the colour, and the tile shows the size without it: -150
    // appears as 150 under the refund label in green, 150 as 150 under the payable label in amber.
    // Exactly 0 counts as payable.
    auto *netTile = new ui::StatTile({.label = net >= 0 ? u"صافي المستحق للسداد"_s : u"لك استرداد"_s,
                                  .value = std::abs(net),
                                  .icon = icons::bank,
                                  .color = net >= 0 ? tone::amber : tone::green,
                                  .money = true},
                                 content);
    netTile->setObjectName(u"netTile"_s);
    col->addWidget(netTile);

    const QList<VatLine> lines = vatLines(m);
    auto *table = new QWidget;
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    // Fixed column widths in pixels; 0 means none. Only the label column has 0, and it takes the
    // remaining width through the column stretch and wraps its text.
    const int widths[] = {26, 0, 90, 78, 80};
    // Makes one label and puts it in the grid. It returns the label so that the caller can give an
    // object name to the cells that need one. The column index must stay within `widths`.
    const auto cell = [&](int r, int c, const QString &text, bool bold, bool tinted) {
        auto *l = new QLabel(text, table);
        if (widths[c])
            l->setFixedWidth(widths[c]);
        l->setWordWrap(c == 1);
        // The number and the label at the start side, the amounts at the end, whatever each text's direction.
        ui::alignToLayout(l, (c >= 2 ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
        l->setContentsMargins(0, 5, 0, 5);
        // Each part is empty when its flag is off, so an ordinary cell gets an empty style sheet.
        l->setStyleSheet(u"%1%2"_s.arg(bold ? u"font-weight: 800;"_s : QString(),
                                                    tinted ? u" background-color: rgba(46, 134, 193, 20);"_s : QString()));
        grid->addWidget(l, r, c);
        return l;
    };
    const QStringList head{u"#"_s, u"البند"_s, u"المبلغ"_s, u"التعديلات"_s, u"الضريبة"_s};
    for (int c = 0; c < 5; ++c)
        cell(0, c, head[c], true, false);
    grid->addWidget(ui::divider(table), 1, 0, 1, 5);
    for (int i = 0; i < lines.size(); ++i) {
        const VatLine &l = lines[i];
        // Row 0 holds the headings and row 1 the divider, so the first line (i = 0) lands in row
        // 2.
        const int r = i + 2;
        // Object names carry the line's number on the form, not its grid row, so they stay valid
        // if rows are added above.
        cell(r, 0, QString::number(l.number), false, l.isTotal)->setObjectName(u"vatNumber%1"_s.arg(l.number));
        cell(r, 1, l.label, l.isTotal, l.isTotal)->setObjectName(u"vatLabel%1"_s.arg(l.number));
        cell(r, 2, money(l.amount), false, l.isTotal);
        cell(r, 3, money(l.adjustments), false, l.isTotal);
        cell(r, 4, money(l.vat), true, l.isTotal)->setObjectName(u"vatLine%1"_s.arg(l.number));
    }
    grid->setColumnStretch(1, 1);
    col->addWidget(new ui::Card({.child = table, .inset = QMargins(12, 12, 12, 12)}, content));

    for (const QString &note : {adjustmentsNote(m), outOfScopeNote(m)})
        if (!note.isEmpty())
            col->addWidget(ui::label(note, textRole::bodySmall, content));
    col->addWidget(ui::label(u"انسخ الأرقام لخانات الإقرار في بوابة الهيئة ("_s + QString::fromUtf8(build::portalUrl) +
                                 u") — الموعد آخر يوم من الشهر التالي لنهاية الفترة. الإقرار يُرفع يدوياً (ما فيه ربط آلي عند الهيئة)."_s,
                             textRole::bodySmall, content));

    auto *buttons = new QHBoxLayout;
    // The button is not made at all when the operator may not open the purchases section.
    if (ui::canSection(this, u"purchases"_s)) {
        auto *purchases = new QPushButton(u"فواتير المشتريات"_s, content);
        purchases->setObjectName(u"openPurchases"_s);
        purchases->setProperty("variant", u"outlined"_s);
        connect(purchases, &QPushButton::clicked, this, [this] { ui::ShellNav::go(this, u"purchases"_s); });
        buttons->addWidget(purchases);
    }
    auto *pdf = new QPushButton(u"PDF / طباعة"_s, content);
    pdf->setObjectName(u"printVat"_s);
    pdf->setIcon(icons::icon(icons::pdf, currentTheme().colors.onPrimary, 20));
    // A copy taken while the page is built, the seller's details included; a later change of the
    // seller reaches the print only when the page is built again. The net keeps its sign here,
    // unlike on the tile.
    VatReturnPrint doc{period(), lines, m, net, _services.business().seller()};
    connect(pdf, &QPushButton::clicked, this, [this, doc] {
        // The document is handed over by value, so the printing coroutine owns its data while the
        // dialog is open, even if this page and its button are replaced meanwhile.
        background::spawn(u"vat return print"_s, this, [this, doc] { return printVatReturn(doc, this); });
    });
    buttons->addWidget(pdf);
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addStretch(1);
    return content;
}
