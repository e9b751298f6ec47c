/*
 * Turns one document's JSON row into a card. The static helpers derive the texts and the re-send
 * rule from the row alone, and the constructor lays them out once, adding the button, hint and
 * message section only where the row calls for them. Afterwards setBusy changes nothing but the
 * re-send button, while the action itself is the callback handed in by the card's creator.
 */
#include "features/zatca/zatca_doc_card.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/format.h"
#include "ui/theme.h"
#include "ui/text.h"
#include "ui/zatca_chip.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Takes the message, else the code, else the whole object as compact JSON, so an object with
// neither still shows its content: {"code":"X1"} gives X1, while {"a":1} is shown as it is. An
// item that is not an object is read as text directly, and gives an empty string when it has none.
QString messageOf(const QJsonValue &item)
{
    if (item.isObject()) {
        const QJsonObject m = item.toObject();
        if (const auto text = textOrNone(m.value("message"_L1)))
            return *text;
        if (const auto code = textOrNone(m.value("code"_L1)))
            return *code;
        return QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact));
    }
    return textOrNone(item).value_or(QString());
}

QString statusOf(const QJsonObject &row)
{
    return textOrNone(row.value("zatca_status"_L1)).value_or(QString());
}

} // namespace

QStringList ZatcaDocCard::messagesOf(const QJsonObject &row)
{
    QStringList out;
    for (const char *key : {"zatca_errors", "zatca_warnings"}) {
        const QJsonValue list = row.value(QLatin1String(key));
        // A missing or null list counts as no messages.
        if (list.isArray())
            for (const QJsonValue &item : list.toArray())
                out << messageOf(item);
    }
    return out;
}

QString ZatcaDocCard::counterText(const QJsonObject &row)
{
    return u"#"_s + QString::number(intOf(row.value("invoice_counter"_L1)));
}

QString ZatcaDocCard::detailText(const QJsonObject &row)
{
    // Only the exact kind "credit" is labelled a credit note; a missing or other kind reads as an
    // invoice.
    const bool credit = row.value("doc_kind"_L1) == QJsonValue(u"credit"_s);
    const QDateTime created = QDateTime::fromString(textOrNone(row.value("created_at"_L1)).value_or(QString()), Qt::ISODateWithMs);
    return (credit ? u"إشعار دائن"_s : u"فاتورة"_s) + u" • "_s + money(numberOf(row.value("total"_L1))) + u" "_s + u"⃁"_s +
           u" • "_s + ltr(dateTimeKsa(created.isValid() ? created : Clock::now()));
}

// A rejected document is not among these: its card shows the correction hint instead of the
// button.
bool ZatcaDocCard::canResend(const QJsonObject &row)
{
    const QString s = statusOf(row);
    return s == "error"_L1 || s == "signed"_L1;
}

// The row is moved into _row before the body runs, so everything below must read _row and not the
// emptied parameter.
ZatcaDocCard::ZatcaDocCard(QJsonObject row, std::function<void()> resend, QWidget *parent)
    : ui::Card({.inset = QMargins(14, 10, 14, 10)}, parent), _row(std::move(row))
{
    setObjectName(u"zatcaDoc"_s);
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    auto *first = new QHBoxLayout;
    auto *counter = new QLabel(counterText(_row), body);
    counter->setObjectName(u"docCounter"_s);
    counter->setStyleSheet(u"font-weight: 700;"_s);
    first->addWidget(counter);
    auto *number = new QLabel(ltr(textOrNone(_row.value("invoice_number"_L1)).value_or(QString())), body);
    number->setObjectName(u"docNumber"_s);
    first->addWidget(number);
    first->addStretch(1);
    const std::optional<QString> status = textOrNone(_row.value("zatca_status"_L1));
    first->addWidget(new ui::ZatcaChip(status, body));
    col->addLayout(first);

    auto *second = new QHBoxLayout;
    auto *detail = ui::label(detailText(_row), textRole::bodySmall, body);
    detail->setObjectName(u"docDetail"_s);
    ui::setMuted(detail);
    second->addWidget(detail, 1);
    // For other documents _resend stays null, which setBusy checks before touching it.
    if (canResend(_row)) {
        _resend = new QPushButton(u"إعادة الإرسال"_s, body);
        _resend->setObjectName(u"resendDoc"_s);
        _resend->setProperty("variant", u"text"_s);
        connect(_resend, &QPushButton::clicked, this, [resend = std::move(resend)] { resend(); });
        second->addWidget(_resend);
    }
    col->addLayout(second);

    if (statusOf(_row) == "rejected"_L1) {
        auto *fix = ui::label(u"صحّحها بمرتجع ثم فاتورة جديدة"_s, textRole::bodySmall, body);
        fix->setObjectName(u"rejectedHint"_s);
        fix->setStyleSheet(u"color: #C0392B;"_s);
        col->addWidget(fix);
    }

    const QStringList messages = messagesOf(_row);
    if (!messages.isEmpty()) {
        auto *toggle = new QPushButton(u"التفاصيل"_s, body);
        toggle->setObjectName(u"docDetailsToggle"_s);
        toggle->setProperty("variant", u"text"_s);
        toggle->setCheckable(true);
        col->addWidget(toggle, 0, Qt::AlignLeading);
        auto *list = ui::label(messages.join(u'\n'), textRole::bodySmall, body);
        list->setObjectName(u"docMessages"_s);
        // Hidden to match the toggle, which starts unchecked; from then on its checked state is
        // passed straight to setVisible.
        list->hide();
        connect(toggle, &QPushButton::toggled, list, &QWidget::setVisible);
        col->addWidget(list);
    }
    setChild(body);
}

// With busy "save" the button is disabled but keeps its text; with this row's id it also turns to
// "..."; with an empty string both are restored. The isEmpty test keeps a row without an id from
// matching the idle state.
void ZatcaDocCard::setBusy(const QString &busy)
{
    if (!_resend)
        return;
    const QString id = textOrNone(_row.value("id"_L1)).value_or(QString());
    _resend->setText(!busy.isEmpty() && busy == id ? u"..."_s : u"إعادة الإرسال"_s);
    _resend->setEnabled(busy.isEmpty());
}
