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
#include "services/catalog_service.h"
#include "ui/icons.h"
#include "ui/stat_tile.h"
#include "ui/t_card.h"
#include "ui/text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
QString u(const char *s)
{
    return QString::fromUtf8(s);
}
} // namespace

VatReturnView::VatReturnView(AppServices &services, Period period, QWidget *parent)
    : ReportView(services, QStringLiteral("vat"), QStringLiteral("vat_return"), std::move(period), parent)
{
    start();
}

QString VatReturnView::adjustmentsNote(const QJsonObject &m)
{
    const int64_t reversals = toI(m.value(QStringLiteral("input_reversal_count")));
    const int64_t recoveries = toI(m.value(QStringLiteral("input_recovery_count")));
    if (reversals <= 0 && recoveries <= 0)
        return {};
    return u("تعديلات قاعدة 12 شهر: عكس ") + money(toD(m.value(QStringLiteral("input_reversal_vat")))) + u(" لـ ") +
           QString::number(reversals) + u(" فاتورة غير مدفوعة، واسترداد ") +
           money(toD(m.value(QStringLiteral("input_recovery_vat")))) + u(" لـ ") + QString::number(recoveries) +
           u(" فاتورة دُفعت.");
}

QString VatReturnView::outOfScopeNote(const QJsonObject &m)
{
    const double v = toD(m.value(QStringLiteral("sales_out_of_scope")));
    if (!(v > 0))
        return {};
    return u("مبيعات خارج نطاق الضريبة (") + money(v) + u(") لا تُدرج في الإقرار.");
}

QWidget *VatReturnView::page(const QJsonObject &m)
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 24);
    col->setSpacing(10);
    if (m.value(QStringLiteral("_offline")).toBool())
        col->addWidget(offlineNote(content));

    auto *tiles = new QHBoxLayout;
    tiles->addWidget(new StatTile({.label = u("ضريبة المبيعات"), .value = toD(m.value(QStringLiteral("output_vat"))),
                                   .icon = icons::receiptLong, .money = true},
                                  content));
    tiles->addWidget(new StatTile({.label = u("ضريبة المشتريات"), .value = toD(m.value(QStringLiteral("input_vat"))),
                                   .icon = icons::shoppingBag, .color = tone::teal, .money = true},
                                  content));
    col->addLayout(tiles);
    const double net = toD(m.value(QStringLiteral("net_due")));
    auto *netTile = new StatTile({.label = net >= 0 ? u("صافي المستحق للسداد") : u("لك استرداد"),
                                  .value = std::abs(net),
                                  .icon = icons::bank,
                                  .color = net >= 0 ? tone::amber : tone::green,
                                  .money = true},
                                 content);
    netTile->setObjectName(QStringLiteral("netTile"));
    col->addWidget(netTile);

    const QList<VatLine> lines = vatLines(m);
    auto *table = new QWidget;
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    const int widths[] = {26, 0, 90, 78, 80};
    const auto cell = [&](int r, int c, const QString &text, bool bold, bool tinted) {
        auto *l = new QLabel(text, table);
        if (widths[c])
            l->setFixedWidth(widths[c]);
        l->setWordWrap(c == 1);
        l->setAlignment(c >= 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        l->setContentsMargins(0, 5, 0, 5);
        l->setStyleSheet(QStringLiteral("%1%2").arg(bold ? QStringLiteral("font-weight: 800;") : QString(),
                                                    tinted ? QStringLiteral(" background-color: rgba(46, 134, 193, 20);") : QString()));
        grid->addWidget(l, r, c);
        return l;
    };
    const QStringList head{u("#"), u("البند"), u("المبلغ"), u("التعديلات"), u("الضريبة")};
    for (int c = 0; c < 5; ++c)
        cell(0, c, head[c], true, false);
    grid->addWidget(ui::divider(table), 1, 0, 1, 5);
    for (int i = 0; i < lines.size(); ++i) {
        const VatLine &l = lines[i];
        const int r = i + 2;
        cell(r, 0, QString::number(l.number), false, l.isTotal);
        cell(r, 1, l.label, l.isTotal, l.isTotal);
        cell(r, 2, money(l.amount), false, l.isTotal);
        cell(r, 3, money(l.adjustments), false, l.isTotal);
        cell(r, 4, money(l.vat), true, l.isTotal)->setObjectName(QStringLiteral("vatLine%1").arg(l.number));
    }
    grid->setColumnStretch(1, 1);
    col->addWidget(new TCard({.child = table, .inset = QMargins(12, 12, 12, 12)}, content));

    for (const QString &note : {adjustmentsNote(m), outOfScopeNote(m)})
        if (!note.isEmpty())
            col->addWidget(ui::label(note, textRole::bodySmall, content));
    col->addWidget(ui::label(u("انسخ الأرقام لخانات الإقرار في بوابة الهيئة (") + QString::fromUtf8(build::portalUrl) +
                                 u(") — الموعد آخر يوم من الشهر التالي لنهاية الفترة. الإقرار يُرفع يدوياً (ما فيه ربط آلي عند الهيئة)."),
                             textRole::bodySmall, content));

    auto *buttons = new QHBoxLayout;
    if (canSection(this, QStringLiteral("purchases"))) {
        auto *purchases = new QPushButton(u("فواتير المشتريات"), content);
        purchases->setObjectName(QStringLiteral("openPurchases"));
        purchases->setProperty("variant", QStringLiteral("outlined"));
        connect(purchases, &QPushButton::clicked, this, [this] { ShellNav::go(this, QStringLiteral("purchases")); });
        buttons->addWidget(purchases);
    }
    auto *pdf = new QPushButton(u("PDF / طباعة"), content);
    pdf->setObjectName(QStringLiteral("printVat"));
    pdf->setIcon(icons::icon(icons::pdf, currentTheme().colors.onPrimary, 20));
    VatReturnPrint doc{period(), lines, m, net, _services.catalog().seller()};
    connect(pdf, &QPushButton::clicked, this, [this, doc] {
        background::spawn(QStringLiteral("vat return print"), [this, doc] { return printVatReturn(doc, this); });
    });
    buttons->addWidget(pdf);
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addStretch(1);
    return content;
}
