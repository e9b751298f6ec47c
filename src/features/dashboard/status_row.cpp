/*
 * Turns the state of three services into coloured pills and lays them out as a row of tappable
 * cards. The constructor takes the full list from pills(), drops each pill whose section
 * ui::canSection refuses, and records the rest in _shown before building their cards. The services
 * are read once, during construction, so the row is a snapshot and a later change needs a new row.
 * A tap hands the pill's section to ui::ShellNav.
 */
#include "features/dashboard/status_row.h"

#include "app/app_services.h"
#include "core/api.h"
#include "ui/theme.h"
#include "ui/shell_nav.h"
#include "services/business_profile.h"
#include "services/product_catalog.h"
#include "services/sales_service.h"
#include "ui/card.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

QList<StatusRow::Pill> StatusRow::pills(AppServices &services)
{
    QList<Pill> out;
    const QJsonObject &zatca = services.business().zatca();
    // Only the exact string "active" counts as linked: a missing status is an undefined value,
    // compares unequal and gives the amber pill.
    if (zatca.value("status"_L1) == QJsonValue(u"active"_s)) {
        QString text = u"مربوط بالهيئة"_s;
        // The count is added from 1 up, so 3 pending gives " • 3 معلّقة" and 0 leaves the text
        // bare.
        if (const qint64 pending = intOf(zatca.value("pending"_L1)); pending >= 1)
            text += u" • "_s + QString::number(pending) + u" معلّقة"_s;
        out << Pill{u"zatca"_s, text, tone::green, icons::verifiedUser};
    } else {
        out << Pill{u"zatca"_s, u"الفوترة: المرحلة الأولى"_s, tone::amber, icons::gppMaybe};
    }
    const int pending = services.sales().pendingCount();
    if (pending < 1)
        out << Pill{u"orders"_s, u"كل الفواتير مرفوعة"_s, tone::green, icons::cloudDone};
    else
        out << Pill{u"orders"_s, QString::number(pending) + u" بانتظار الرفع"_s, tone::amber, icons::cloudUpload};
    int shortItems = 0;
    // An item exactly at its alert level is already short: stock 5 with an alert of 5 counts,
    // stock 6 does not. Inactive and untracked products are passed over.
    for (const Product &p : services.catalog().products())
        if (p.isActive && p.trackInventory && p.stockQuantity <= p.minStockAlert)
            ++shortItems;
    if (shortItems == 0)
        out << Pill{u"inventory"_s, u"المخزون سليم"_s, tone::green, icons::inventory};
    else
        out << Pill{u"inventory"_s, QString::number(shortItems) + u" صنف ناقص"_s, tone::red, icons::inventory};
    return out;
}

StatusRow::StatusRow(AppServices &services, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"statusRow"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const Pill &pill : pills(services)) {
        if (!ui::canSection(this, pill.section))
            continue;
        _shown << pill;
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(icons::label(pill.icon, 20, pill.color, content));
        auto *text = new QLabel(pill.text, content);
        text->setObjectName(u"pillText"_s);
        text->setWordWrap(true);
        text->setStyleSheet(u"color: %1; font-weight: 700; font-size: 13px;"_s.arg(pill.color.name()));
        line->addWidget(text, 1);
        // The fill and the border are the pill's own colour at 10% and 35% opacity, so a new tone
        // needs no further colours here.
        QColor fill = pill.color;
        fill.setAlphaF(0.10);
        QColor border = pill.color;
        border.setAlphaF(0.35);
        // Copied because pill refers into the temporary list that ends with this loop, while the
        // tap handler runs long after.
        const QString section = pill.section;
        auto *card = new ui::Card({.child = content,
                                .inset = QMargins(12, 10, 12, 10),
                                .onTap = [this, section] { ui::ShellNav::go(this, section); },
                                .color = fill,
                                .borderColor = border},
                               this);
        card->setObjectName(u"pill_"_s + section);
        row->addWidget(card, 1);
    }
    // With no section allowed the whole row hides, so it takes no space in the layout around it.
    setVisible(!_shown.isEmpty());
}
