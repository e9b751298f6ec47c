/*
 * Shows one card per account with its debit and credit, then a closing card that says whether the
 * totals agree. The base class loads the answer and hands it to page. An answer without accounts
 * gives an empty state instead, with no verdict.
 */
#include "features/accounting/trial_view.h"

#include "core/api.h"
#include "core/format.h"
#include "ui/theme.h"
#include "ui/empty_state.h"
#include "ui/icons.h"
#include "ui/card.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

TrialView::TrialView(AppServices &services, Period period, QWidget *parent)
    : ReportView(services, u"tb"_s, u"trial_balance"_s, std::move(period), parent)
{
    // Has to run in this constructor, since the page it leads to is made by this class's own
    // override.
    start();
}

// Either side may be the larger one: 500.00 against 500.004 balances, 500.00 against 500.01 does
// not.
bool TrialView::balanced(double debit, double credit)
{
    // The tolerance keeps a difference typed as 0.01 (0.00999... in binary) from counting as balanced.
    return std::abs(debit - credit) < 0.01 - 1e-9;
}

QWidget *TrialView::page(const QJsonObject &m)
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 24);
    col->setSpacing(8);
    const QList<QJsonObject> accounts = objectsOf(m.value(u"accounts"_s));
    // Returns before the totals: two zero totals would otherwise be declared balanced for a period
    // with no entries.
    if (accounts.isEmpty()) {
        col->addWidget(new ui::EmptyState({.icon = icons::bank, .title = u"لا توجد قيود في هذي الفترة"_s}, content));
        col->addStretch(1);
        return content;
    }
    for (const QJsonObject &a : accounts) {
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        // An account without a code or name keeps its row with an empty label, so its amounts stay
        // visible.
        auto *code = new QLabel(textOrNone(a.value(u"code"_s)).value_or(QString()), line);
        // One width for all codes keeps the names starting at the same place from card to card.
        code->setFixedWidth(44);
        ui::alignToLayout(code);
        code->setStyleSheet(u"font-weight: 700;"_s);
        h->addWidget(code);
        h->addWidget(new QLabel(textOrNone(a.value(u"name"_s)).value_or(QString()), line), 1);
        auto *sums = new QVBoxLayout;
        auto *debit = new QLabel(u"مدين "_s + money(numberOf(a.value(u"debit"_s))), line);
        // The names "debit" and "credit" repeat on every account row, so a search by name has to
        // start from one row or expect several results.
        debit->setObjectName(u"debit"_s);
        auto *credit = new QLabel(u"دائن "_s + money(numberOf(a.value(u"credit"_s))), line);
        credit->setObjectName(u"credit"_s);
        for (QLabel *l : {debit, credit}) {
            l->setStyleSheet(u"font-size: 12px;"_s);
            sums->addWidget(l);
        }
        h->addLayout(sums);
        col->addWidget(new ui::Card({.child = line, .inset = QMargins(14, 10, 14, 10)}, content));
    }
    // The totals come from the answer and are not added up from the rows, so the verdict speaks
    // for the server's sums even if a row could not be read.
    const double td = numberOf(m.value(u"total_debit"_s));
    const double tc = numberOf(m.value(u"total_credit"_s));
    const bool ok = balanced(td, tc);
    const QColor c = ok ? tone::green : tone::red;
    auto *sum = new QWidget;
    auto *h = new QHBoxLayout(sum);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(icons::label(ok ? icons::checkCircle : icons::error, 22, c, sum));
    auto *verdict = new QLabel(ok ? u"الميزان متوازن"_s : u"الميزان غير متوازن"_s, sum);
    verdict->setObjectName(u"verdict"_s);
    verdict->setStyleSheet(u"font-weight: 900; color: %1;"_s.arg(c.name()));
    h->addWidget(verdict, 1);
    h->addWidget(new QLabel(money(td) + u" / "_s + money(tc), sum));
    QColor tint = c;
    // The card's background is the verdict's colour at 7% opacity, so the text in the full colour
    // stays readable on it.
    tint.setAlphaF(0.07);
    col->addWidget(new ui::Card({.child = sum, .color = tint}, content));
    col->addStretch(1);
    return content;
}
