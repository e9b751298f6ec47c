#include "features/orders/credit_note.h"

#include "core/api.h"

using namespace Qt::StringLiterals;

ReceiptDoc creditNoteDoc(const QJsonObject &r, const QJsonObject &issued, const QString &reason, const QDateTime &now)
{
    ReceiptDoc d;
    d.kind = ReceiptKind::creditNote;
    d.number = toS(r.value(u"number"_s)).value_or(QString());
    d.issued_at = now;
    for (const QJsonObject &m : asList(r.value(u"items"_s))) {
        ReceiptItem item;
        item.name = toS(m.value(u"name"_s)).value_or(QString());
        item.quantity = toD(m.value(u"quantity"_s));
        item.price = toD(m.value(u"price"_s));
        item.total = toD(m.value(u"total"_s));
        item.vat_category = vatCategoryOf(toS(m.value(u"vat_category"_s)), std::nullopt);
        d.items.append(item);
    }
    d.subtotal = toD(r.value(u"subtotal"_s));
    d.vat = toD(r.value(u"vat"_s));
    d.total = toD(r.value(u"total"_s));
    d.rounding = toD(r.value(u"rounding"_s));
    d.discount = toD(r.value(u"discount"_s));
    d.discount_net = toD(r.value(u"discount_net"_s));
    const QJsonValue linesNet = r.value(u"lines_net"_s);
    if (!linesNet.isNull() && !linesNet.isUndefined())
        d.lines_net = toD(linesNet);
    d.breakdown = asList(r.value(u"breakdown"_s));
    if (r.value(u"buyer"_s).isObject())
        d.buyer = r.value(u"buyer"_s).toObject();
    d.original_invoice = toS(r.value(u"original"_s));
    d.return_reason = reason;
    d.qr = toS(issued.value(u"qr"_s));
    d.reported = d.qr.has_value();
    d.issued_offline = false;
    return d;
}
