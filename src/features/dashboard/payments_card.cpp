/*
 * Lists payment methods with their amounts and draws each one's part of the total as a bar. The
 * constructor builds everything once from the rows it is given: shares() turns the totals into
 * fractions, and each fraction goes to the bar under its row. New figures therefore need a new
 * card.
 */
#include "features/dashboard/payments_card.h"

#include "core/api.h"
#include "core/format.h"
#include "data/sale_choices.h"
#include "ui/theme.h"
#include "ui/section_title.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A bar of height 8 with rounded ends, filled to `share` from the reading start.
class ShareBar : public QWidget {
public:
    ShareBar(double share, QWidget *parent) : QWidget(parent), _share(share)
    {
        setFixedHeight(8);
        setObjectName(u"shareBar"_s);
        // Also readable from outside as a property, and unlike the painted fill it is not capped
        // at 1.
        setProperty("share", share);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(track, currentTheme().colors.surfaceContainerHigh);
        if (_share <= 0)
            return;
        const double w = width() * std::min(1.0, _share);
        // In a right-to-left layout the fill ends at the right edge: share 0.25 of 200 pixels is
        // 50 wide and starts at 150.
        const double x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
        QPainterPath fill;
        fill.addRoundedRect(QRectF(x, 0, w, height()), 4, 4);
        p.fillPath(fill, currentTheme().colors.primary);
    }

private:
    double _share;
};

} // namespace

QList<double> PaymentsCard::shares(const QList<QJsonObject> &rows)
{
    double sum = 0;
    for (const QJsonObject &r : rows)
        sum += numberOf(r.value("total"_L1));
    QList<double> out;
    // Totals of 300 and 100 give 0.75 and 0.25. A sum of 0 gives 0 for each row instead of a
    // division by zero. The result keeps the rows' order and length, which the constructor's
    // shared index relies on.
    for (const QJsonObject &r : rows)
        out << (sum == 0 ? 0.0 : numberOf(r.value("total"_L1)) / sum);
    return out;
}

QString PaymentsCard::rowLabel(const QJsonObject &row)
{
    // A row without a method passes an empty string on to the label lookup.
    const QString method = textOrNone(row.value("method"_L1)).value_or(QString());
    return paymentMethodLabel(method) + u" ("_s + QString::number(intOf(row.value("count"_L1))) + u")"_s;
}

PaymentsCard::PaymentsCard(QList<QJsonObject> rows, QWidget *parent) : ui::Card({}, parent), _rows(std::move(rows))
{
    setObjectName(u"paymentsCard"_s);
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new ui::SectionTitle({.title = u"طرق الدفع"_s, .icon = icons::payments}, body));
    // With no rows the loop below adds nothing, so the note is all that stands under the title.
    if (_rows.isEmpty()) {
        auto *none = ui::label(u"لا توجد مبيعات بعد"_s, textRole::body, body);
        none->setObjectName(u"emptyNote"_s);
        ui::setMuted(none);
        col->addWidget(none);
    }
    const QList<double> parts = shares(_rows);
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        auto *line = new QHBoxLayout;
        auto *label = new QLabel(rowLabel(_rows[i]), body);
        label->setObjectName(u"paymentLabel"_s);
        label->setStyleSheet(u"font-weight: 700;"_s);
        line->addWidget(label, 1);
        auto *amount = new QLabel(money(numberOf(_rows[i].value("total"_L1))) + u" ⃁"_s, body);
        amount->setObjectName(u"paymentAmount"_s);
        line->addWidget(amount);
        col->addLayout(line);
        col->addWidget(new ShareBar(parts[i], body));
    }
    // Takes up spare height, so the rows stay together at the top.
    col->addStretch(1);
    setChild(body);
}
