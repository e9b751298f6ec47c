/*
 * Builds a ranked list inside a card: a numbered badge, a name cut to the available width, and a
 * muted line of quantity and amount. The constructor assembles everything in one body widget and
 * hands it to the base card at the end. Rows are shown in the order received, without sorting or
 * trimming, so the caller decides the ranking and the length.
 */
#include "features/dashboard/top_card.h"

#include "core/api.h"
#include "core/format.h"
#include "ui/theme.h"
#include "ui/section_title.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A name on one line, cut with an ellipsis to the width it gets.
class ElidedLabel : public QLabel {
public:
    // The text stays unset until the first resize, since the width to cut to is unknown before
    // that. The whole name remains reachable through the tooltip and the "fullText" property.
    ElidedLabel(QString text, QWidget *parent) : QLabel(parent), _full(std::move(text))
    {
        setMinimumWidth(40);
        // Ignored keeps the text's own width out of the layout. Without it, setText in resizeEvent
        // could change the very width the text was just cut to.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(_full);
        setProperty("fullText", _full);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        // Each cut starts from _full, not from the text on display, so a name shortened at a
        // narrow width grows back when the label widens.
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

private:
    QString _full;
};

} // namespace

QString TopCard::detailOf(const QJsonObject &row)
{
    return qty(numberOf(row.value("qty"_L1))) + u" × • "_s + money(numberOf(row.value("total"_L1)));
}

// The base card starts without a child; setChild supplies the body once it is filled.
TopCard::TopCard(QList<QJsonObject> rows, QWidget *parent) : ui::Card({}, parent), _rows(std::move(rows))
{
    setObjectName(u"topCard"_s);
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new ui::SectionTitle({.title = u"الأكثر مبيعاً"_s, .icon = icons::inventory}, body));
    if (_rows.isEmpty()) {
        auto *none = ui::label(u"لا توجد مبيعات بعد"_s, textRole::body, body);
        none->setObjectName(u"emptyNote"_s);
        ui::setMuted(none);
        col->addWidget(none);
    }
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        auto *place = new QLabel(QString::number(i + 1), body);
        place->setObjectName(u"topPlace"_s);
        // A 26 by 26 square with a 13 px radius draws as a circle, so size and radius must change
        // together.
        place->setFixedSize(26, 26);
        place->setAlignment(Qt::AlignCenter);
        // The colours are read inside the callback, so each run uses the theme current at that
        // moment.
        ui::themed(place, [place] {
            const ThemeColors &c = currentTheme().colors;
            place->setStyleSheet(u"background: %1; color: %2; border-radius: 13px; font-weight: 700; font-size: 12px;"_s
                                     .arg(c.primaryContainer.name(), c.primary.name()));
        });
        line->addWidget(place);
        auto *text = new QVBoxLayout;
        text->setSpacing(0);
        auto *name = new ElidedLabel(textOrNone(_rows[i].value("name"_L1)).value_or(QString()), body);
        name->setObjectName(u"topName"_s);
        name->setStyleSheet(u"font-weight: 700;"_s);
        ui::alignToLayout(name);
        text->addWidget(name);
        auto *detail = ui::label(detailOf(_rows[i]), textRole::bodySmall, body);
        detail->setObjectName(u"topDetail"_s);
        ui::setMuted(detail);
        ui::alignToLayout(detail);
        text->addWidget(detail);
        // The stretch gives the name column all the width the badge leaves, which is what the
        // elided name is cut to.
        line->addLayout(text, 1);
        col->addLayout(line);
    }
    // Takes up spare height, keeping the lines together at the top of a taller card.
    col->addStretch(1);
    setChild(body);
}
