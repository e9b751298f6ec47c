/*
 * Copies the amounts of a return from the server's reply into a receipt document, without
 * computing any of them again, and takes the QR code from the separate issuing answer. Missing
 * texts mostly become empty strings.
 */
#include "features/orders/credit_note.h"

#include "core/api.h"
#include "data/record_fields.h"

using namespace Qt::StringLiterals;

ReceiptDoc creditNoteDoc(const QJsonObject &r, const QJsonObject &issued, const QString &reason, const QDateTime &now)
{
    ReceiptDoc d;
    d.kind = ReceiptKind::creditNote;
    d.number = textOrNone(r.value(u"number"_s)).value_or(QString());
    d.issuedAt = now;
    for (const QJsonObject &m : objectsOf(r.value(u"items"_s))) {
        ReceiptItem item;
        item.name = textOrNone(m.value(u"name"_s)).value_or(QString());
        item.quantity = numberOf(m.value(u"quantity"_s));
        item.price = numberOf(m.value(u"price"_s));
        item.total = numberOf(m.value(u"total"_s));
        item.vatCategory = vatCategoryOf(textOrNone(m.value(u"vat_category"_s)), std::nullopt);
        d.items.append(item);
    }
    d.subtotal = numberOf(r.value(u"subtotal"_s));
    d.vat = numberOf(r.value(u"vat"_s));
    d.total = numberOf(r.value(u"total"_s));
    d.rounding = numberOf(r.value(u"rounding"_s));
    d.discount = numberOf(r.value(u"discount"_s));
    d.discountNet = numberOf(r.value(u"discount_net"_s));
    // Read with numberOrNone(), unlike the amounts above, so a reply without this field stays
    // distinct from one that says 0.
    d.linesNet = numberOrNone(r.value(u"lines_net"_s));
    d.breakdown = objectsOf(r.value(u"breakdown"_s));
    if (r.value(u"buyer"_s).isObject())
        d.buyer = r.value(u"buyer"_s).toObject();
    d.originalInvoice = textOrNone(r.value(u"original"_s));
    d.returnReason = reason;
    d.qr = textOrNone(issued.value(u"qr"_s));
    // The QR code is the only sign used here: an empty issuing answer gives no code, and the note
    // is then marked as not reported.
    d.reported = d.qr.has_value();
    d.issuedOffline = false;
    return d;
}
