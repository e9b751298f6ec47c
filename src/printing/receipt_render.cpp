/*
 * Draws a receipt top to bottom onto one raster page. renderReceipt waits for the logo and
 * registers the fonts, then hands copies of its data to a worker thread, where drawReceipt runs
 * the pieces in printed order. The pieces share the page's pen, the vertical position where the
 * next one begins, so each must leave it below what it drew. Paragraphs, cells and images do not
 * move the pen; the code that draws them adds their height itself.
 */
#include "printing/receipt_render.h"

#include "build_config.h"
#include "core/api.h"
#include "core/format.h"
#include "data/record_fields.h"
#include "data/sale_choices.h"
#include "data/seller.h"
#include "printing/raster_page.h"
#include "printing/receipt_logo.h"

#include <QUrl>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <qrcodegen/qrcodegen.hpp>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Treats absent and empty text alike; text of spaces alone still counts as filled.
bool filled(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// A missing or unknown type gives no value, which equals none of the three, so the result is
// false. drawOrderNumber and the type row in drawDocumentRows both depend on this.
bool bigNumberType(const std::optional<QString> &type)
{
    const std::optional<OrderType> known = type ? orderTypeOf(*type) : std::nullopt;
    return known == OrderType::dineIn || known == OrderType::takeaway || known == OrderType::delivery;
}

// The logo in darkened grey: thermal paper shows mid-tones as noise, so the picture is pushed darker.
QImage greyLogo(const QImage &logo)
{
    // This format makes each scan line an array of QRgb and holds colours not multiplied by alpha,
    // so the sums below see the true colours.
    QImage image = logo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // The weights add up to 1.3, so a grey g becomes 1.3g - 50: 128 turns into 116, 38 and
            // below into black, and white reaches 281.5 and is clamped back to 255. Greys above
            // about 167 come out lighter, which clears pale backgrounds.
            const double level = 0.4 * qRed(pixel) + 0.75 * qGreen(pixel) + 0.15 * qBlue(pixel) - 50;
            const int grey = int(std::clamp(level, 0.0, 255.0));
            // Alpha is kept, so transparent parts of the logo do not print as a black box.
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel));
        }
    }
    return image;
}

std::pair<QString, QString> titles(const ReceiptDoc &doc)
{
    switch (doc.kind) {
    case ReceiptKind::simplified:
        return {u"فاتورة ضريبية مبسطة"_s, u"Simplified Tax Invoice"_s};
    case ReceiptKind::tax:
        return {u"فاتورة ضريبية"_s, u"Tax Invoice"_s};
    case ReceiptKind::creditNote:
        // A credit note with a buyer names the tax invoice in its subtitle; one without stays
        // plain.
        return {u"إشعار دائن"_s, doc.buyer ? u"Credit Note — Tax Invoice"_s : u"Credit Note"_s};
    case ReceiptKind::proforma:
        break;
    }
    return {u"فاتورة مبدئية"_s, u"Pro-forma — ليست فاتورة ضريبية"_s};
}

// Missing and empty parts are left out before joining, so no separator stands alone. With no parts
// at all the result is empty.
QString buyerAddress(const QJsonObject &buyer)
{
    QStringList parts;
    for (const char *key : {"building", "street", "district", "city", "postal"}) {
        const std::optional<QString> part = textOrNone(buyer.value(QLatin1String(key)));
        if (filled(part))
            parts << *part;
    }
    return parts.join(u"، "_s);
}

// The breakdown decides when there is one, and the items only when it is empty. A category letter
// that is not known counts as not standard. One such group is enough to take the 15% off the VAT
// label in drawTotals.
bool allStandardRated(const ReceiptDoc &doc)
{
    if (doc.breakdown.isEmpty())
        return std::all_of(doc.items.begin(), doc.items.end(),
                           [](const ReceiptItem &i) { return i.vatCategory == VatCategory::standard; });
    return std::all_of(doc.breakdown.begin(), doc.breakdown.end(), [](const QJsonObject &e) {
        return keyOf(vatCategories, textOrNone(e.value(u"category"_s)).value_or(QString())) == VatCategory::standard;
    });
}

void drawQr(RasterPage &page, const QString &text, double side)
{
    // Picks the smallest code that holds the UTF-8 bytes, so the module count grows with the text
    // while the printed side stays fixed. The library throws when the text is too long for the
    // largest code.
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int modules = qr.getSize();
    // A pixel a module, scaled up unsmoothed: solid modules with no gap between neighbours, painted in a
    // fraction of the time a path of every dark module takes.
    QImage code(modules, modules, QImage::Format_ARGB32_Premultiplied);
    // Light modules stay transparent and show the page behind them, so only dark ones are set.
    code.fill(Qt::transparent);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (qr.getModule(x, y))
                code.setPixel(x, y, qRgb(0, 0, 0));
    // Centred between the margins. The pen is read but not moved; drawQrCode moves it.
    const double left = page.margin + (page.contentWidth - side) / 2;
    page.drawImage(QRectF(left, page.pen, side, side), std::move(code), false);
}


// One receipt while it is drawn: the page, the document and what the pieces ask of both.
struct Receipt {
    // References, so a Receipt must not outlive the page and document in drawReceipt. The pieces
    // take it as const and can still draw, because const does not reach through a reference.
    RasterPage &page;
    const ReceiptDoc &doc;
    bool narrow; // a 58 mm roll
    bool credit;
};

const TextStyle kRegular21{21, 400};

void drawLogo(const Receipt &receipt, const QImage &logo)
{
    if (logo.isNull() || logo.width() <= 0 || logo.height() <= 0)
        return;
    RasterPage &page = receipt.page;
    const double width = logo.width(), height = logo.height();
    // The tighter of two limits wins: 55% of the content width, or 110 or 130 units of height.
    // With a content width of 550 and a page scale of 1, a 400 × 200 logo on a wide roll could
    // grow to 0.756 by width but is held to 0.65 by height, so it prints at 260 × 130. A small
    // logo is enlarged the same way.
    const double scale = std::min(0.55 * page.contentWidth / width, (receipt.narrow ? 110 : 130) * page.scale / height);
    page.drawImage(QRectF(page.margin + (page.contentWidth - width * scale) / 2, page.pen, width * scale, height * scale),
                   greyLogo(logo));
    page.pen += height * scale + 8 * page.scale;
}

void drawSeller(const Receipt &receipt, const Seller &seller)
{
    RasterPage &page = receipt.page;
    page.center(seller.name.isEmpty() ? u"تارفو"_s : seller.name, {receipt.narrow ? 30.0 : 32.0, 900});
    if (filled(seller.address))
        page.center(*seller.address, TextStyle{18, 400}.grey());
    if (filled(seller.phone))
        page.center(ltr(*seller.phone), TextStyle{18, 400}.grey());
    if (!seller.vatNumber.isEmpty())
        page.center(u"الرقم الضريبي "_s + seller.vatNumber, {20, 700});
    // The commercial registration is printed on full tax invoices only, not on simplified ones,
    // credit notes or pro-formas.
    if (filled(seller.crNumber) && receipt.doc.kind == ReceiptKind::tax)
        page.center(u"السجل التجاري "_s + *seller.crNumber, TextStyle{18, 400}.grey());
}

void drawTitle(const Receipt &receipt)
{
    const auto [title, subtitle] = titles(receipt.doc);
    receipt.page.solid();
    receipt.page.center(title, {27, 900}, 0);
    receipt.page.center(subtitle, TextStyle{17, 400}.grey(), 0);
    receipt.page.solid();
}

// The day's order number, large, for the order types that call it out.
void drawOrderNumber(const Receipt &receipt)
{
    // All three conditions guard the whole block, so without a number the heading and the dashed
    // line are left out as well.
    if (!bigNumberType(receipt.doc.orderType) || !receipt.doc.dailyOrderNumber || receipt.credit)
        return;
    receipt.page.center(u"رقم الطلب"_s, {20, 700}, 0);
    receipt.page.center(QString::number(*receipt.doc.dailyOrderNumber), {receipt.narrow ? 64.0 : 76.0, 900}, 2);
    receipt.page.dashed();
}

void drawDocumentRows(const Receipt &receipt)
{
    RasterPage &page = receipt.page;
    const ReceiptDoc &doc = receipt.doc;
    page.row(receipt.credit ? u"رقم الإشعار"_s : u"رقم الفاتورة"_s, doc.number);
    page.row(u"التاريخ"_s, dateTimeKsa(doc.issuedAt), {21, 400}, kRegular21);
    // bigNumberType is true only for a type that is present, so the optional can be read without
    // another check.
    if (bigNumberType(doc.orderType) && !receipt.credit)
        page.row(u"النوع"_s, orderTypeLabel(*doc.orderType), {21, 400}, kRegular21);
    if (filled(doc.tableNumber))
        page.row(u"الطاولة"_s, *doc.tableNumber, {21, 400}, {24, 900});
    if (filled(doc.deliveryAddress)) {
        // An address can wrap over several lines, so the pen moves by the measured height instead
        // of a fixed row.
        const Paragraph address = page.rightParagraph(u"عنوان التوصيل: "_s + *doc.deliveryAddress, {20, 400}, page.contentWidth);
        page.pen += address.height + 2 * page.scale;
    }
    if (filled(doc.cashierName))
        page.row(u"الكاشير"_s, *doc.cashierName, {21, 400}, kRegular21);
    if (filled(doc.customerName))
        page.row(u"العميل"_s, *doc.customerName, {21, 400}, kRegular21);
}

// The business buyer of a tax invoice or a credit note.
void drawBuyer(const Receipt &receipt)
{
    // A buyer recorded on a simplified invoice or a pro-forma is not printed.
    if (!receipt.doc.buyer || !(receipt.doc.kind == ReceiptKind::tax || receipt.credit))
        return;
    RasterPage &page = receipt.page;
    const QJsonObject &buyer = *receipt.doc.buyer;
    page.dashed();
    const TextStyle style{20, 400};
    page.pen += page.rightParagraph(u"المشتري: "_s + textOrNone(buyer.value(u"name"_s)).value_or(QString()), style, page.contentWidth)
                    .height;
    const QJsonValue vat = buyer.value(u"vat_number"_s);
    const QJsonValue cr = buyer.value(u"cr_number"_s);
    // One identifier at most: the VAT number wins, the commercial registration stands in when
    // there is none, and with neither the line is left out.
    if (hasValue(vat))
        page.pen += page.rightParagraph(u"الرقم الضريبي: "_s + textOrNone(vat).value_or(QString()), style, page.contentWidth).height;
    else if (hasValue(cr))
        page.pen += page.rightParagraph(u"السجل التجاري: "_s + textOrNone(cr).value_or(QString()), style, page.contentWidth).height;
    page.pen += page.rightParagraph(buyerAddress(buyer), style, page.contentWidth).height;
}

// The invoice a credit note returns from, and why.
void drawCreditOrigin(const Receipt &receipt)
{
    if (!receipt.credit || !receipt.doc.originalInvoice)
        return;
    receipt.page.dashed();
    // Both lines form one paragraph. The reason's label is printed even when no reason was given.
    const QString text = u"مرتجع من الفاتورة: "_s + *receipt.doc.originalInvoice + QLatin1Char('\n') + u"السبب: "_s
                         + receipt.doc.returnReason.value_or(QString());
    receipt.page.pen += receipt.page.rightParagraph(text, {20, 400}, receipt.page.contentWidth).height;
}

// The item table: its header, a row per item and the count of items.
void drawItems(const Receipt &receipt)
{
    RasterPage &page = receipt.page;
    const double scale = page.scale, left = page.margin;
    page.dashed();
    const double qtyWidth = 0.12 * page.contentWidth, amountWidth = 0.24 * page.contentWidth, gap = 8 * scale;
    // The name takes what the other columns leave. With a content width of 550 and a scale of 1,
    // the amount gets 132, the quantity 66 and the gap 8, leaving 344. From the left edge the
    // amount starts at 0, the quantity at 136 and the name at 206, so the table reads from right
    // to left.
    const double nameWidth = page.contentWidth - qtyWidth - amountWidth - gap;
    const TextStyle head{19, 700};
    page.cell(u"الصنف"_s, head, left + amountWidth + qtyWidth + gap, nameWidth, Qt::AlignRight);
    page.cell(u"كمية"_s, head, left + amountWidth + 4 * scale, qtyWidth, Qt::AlignHCenter);
    page.cell(u"المبلغ"_s, head, left, amountWidth, Qt::AlignLeft);
    // The three headings were drawn at the same pen position, so it moves once, by the height of
    // one of them.
    page.pen += page.layout(u"الصنف"_s, head, nameWidth).height;
    page.solid(4, 1.2);

    double count = 0;
    for (const ReceiptItem &item : receipt.doc.items) {
        QString suffix;
        if (item.vatCategory != VatCategory::standard)
            suffix = u" ("_s + vatCategoryShortLabel(item.vatCategory) + u")"_s;
        const Paragraph name = page.rightParagraph(item.name + suffix, {21, 700}, nameWidth);
        // Quantity and amount are drawn before the pen moves past the name, which keeps them level
        // with its first line when the name wraps. The explicit direction keeps digits and signs
        // in order within the Arabic page.
        page.cell(qty(item.quantity), {21, 400}, left + amountWidth + 4 * scale, qtyWidth, Qt::AlignHCenter, Qt::LeftToRight);
        if (item.free)
            page.cell(u"مجاني"_s, {21, 700}, left, amountWidth, Qt::AlignLeft, Qt::RightToLeft);
        else
            page.cell(money(item.total), {21, 700}, left, amountWidth, Qt::AlignLeft, Qt::LeftToRight);
        page.pen += name.height;
        if (filled(item.specialistName))
            page.pen += page.rightParagraph(u"المختص: "_s + *item.specialistName, TextStyle{17, 400}.grey(), nameWidth)
                            .height;
        // The unit price line is dropped on narrow rolls to save length, and for free items, whose
        // amount is a word instead of a sum.
        if (!receipt.narrow && !item.free)
            page.pen += page.rightParagraph(money(item.price) + u" × "_s + qty(item.quantity), TextStyle{17, 400}.grey(),
                                            nameWidth)
                            .height;
        page.pen += 3 * scale;
        // Adds up quantities, not rows, and free items count too: 2 of one item and 1.5 of another
        // give 3.5.
        count += item.quantity;
    }

    page.dashed(4);
    page.row(u"عدد الأصناف"_s, qty(count), TextStyle{18, 400}.grey(), TextStyle{18, 400}.grey());
}

// The totals in their box: nets, the discount, the groups outside the standard rate, VAT, rounding, total.
void drawTotals(const Receipt &receipt)
{
    RasterPage &page = receipt.page;
    const ReceiptDoc &doc = receipt.doc;
    const double scale = page.scale;
    // The frame's height is known only after the last row, so its top is remembered here and the
    // frame is drawn at the end.
    const double boxTop = page.pen;
    page.pen += 10 * scale;
    if (doc.discount > 0) {
        // The net before the discount comes from the document if it has one; otherwise it is
        // rebuilt, for example a subtotal of 90 plus a net discount of 10 gives 100.
        page.row(u"المجموع قبل الخصم (غير شامل)"_s, money(doc.linesNet.value_or(doc.subtotal + doc.discountNet)));
        page.row(u"الخصم (غير شامل الضريبة)"_s,
                 u"-"_s + money(doc.discountNet > 0 ? doc.discountNet : doc.discount));
    }
    page.row(u"الإجمالي غير شامل الضريبة"_s, money(doc.subtotal));
    for (const QJsonObject &entry : doc.breakdown) {
        const std::optional<QString> word = textOrNone(entry.value(u"category"_s));
        const double taxable = numberOf(entry.value(u"taxable"_s));
        // Written as a negation so that a value that is not a number is skipped too, along with
        // zero and negative amounts.
        if (!word || !(taxable > 0))
            continue;
        // A letter the till does not know is summed as outside the scope, like the groups it cannot tax.
        const VatCategory category = keyOf(vatCategories, *word).value_or(VatCategory::outOfScope);
        // The standard-rated group gets no row of its own; only the groups outside it are listed
        // under the net total.
        if (category == VatCategory::standard)
            continue;
        const QString label = category == VatCategory::zero     ? u"مبيعات بنسبة صفرية"_s
                              : category == VatCategory::exempt ? u"مبيعات معفاة"_s
                                                                : u"خارج نطاق الضريبة"_s;
        page.row(label, money(taxable), {19, 400}, {19, 400});
    }
    // The rate is named only if it applies to the whole receipt; with mixed categories one
    // percentage would misdescribe the sum.
    page.row(u"ضريبة القيمة المضافة"_s + (allStandardRated(doc) ? u" 15%"_s : QString()), money(doc.vat));
    // Smaller differences disappear at two decimals: 0.004 prints no row, while -0.01 does, since
    // the test ignores the sign.
    if (std::fabs(doc.rounding) >= 0.005)
        page.row(u"تقريب"_s, money(doc.rounding), {18, 400}, {18, 400});
    page.solid(4, 2);
    page.row(receipt.credit ? u"المبلغ المسترد"_s : u"الإجمالي شامل الضريبة"_s, money(doc.total) + u" ⃁"_s, {25, 900},
             {27, 900});
    page.pen += 6 * scale;
    // The frame starts 4 units below boxTop and the first row 10 below it, leaving 6 units inside
    // at the top, the same as was just added at the bottom. It reaches 4 units past the content on
    // both sides.
    page.strokeRoundedRect(QRectF(QPointF(page.margin - 4 * scale, boxTop + 4 * scale), QPointF(page.margin + page.contentWidth + 4 * scale, page.pen)),
                           6 * scale, 2 * scale, Qt::black);
    page.pen += 8 * scale;
}

void drawPayment(const Receipt &receipt)
{
    const ReceiptDoc &doc = receipt.doc;
    if (doc.paymentMethod && !receipt.credit)
        receipt.page.row(u"طريقة الدفع"_s, paymentMethodLabel(*doc.paymentMethod));
    // Does not depend on the payment method being known. Change that was not recorded is printed
    // as zero.
    if (doc.amountPaid && *doc.amountPaid > 0) {
        receipt.page.row(u"المدفوع"_s, money(*doc.amountPaid), {21, 400}, kRegular21);
        receipt.page.row(u"الباقي"_s, money(doc.changeDue.value_or(0)), {21, 400}, kRegular21);
    }
}

// The e-invoice's QR code; a pro-forma has none.
void drawQrCode(const Receipt &receipt)
{
    if (receipt.doc.kind == ReceiptKind::proforma || !filled(receipt.doc.qr))
        return;
    RasterPage &page = receipt.page;
    page.pen += 10 * page.scale;
    // The side is fixed by the roll, not by the length of the text, so a longer text gives smaller
    // modules.
    const double side = (receipt.narrow ? 250 : 290) * page.scale;
    drawQr(page, *receipt.doc.qr, side);
    page.pen += side + 8 * page.scale;
}

void drawFooter(const Receipt &receipt)
{
    RasterPage &page = receipt.page;
    page.center(receipt.credit ? u"تم الإرجاع"_s : u"شكراً لزيارتكم"_s, {22, 700});
    // This line and the offline one are tested separately, so a receipt can carry both, one or
    // neither.
    if (receipt.doc.reported)
        page.center(u"فاتورة إلكترونية مرسلة لهيئة الزكاة والضريبة والجمارك"_s, TextStyle{16, 400}.grey());
    if (receipt.doc.issuedOffline)
        page.center(u"فاتورة صادرة بدون إنترنت — تُرسل للهيئة تلقائياً"_s, TextStyle{16, 400}.grey());
    page.center(receiptSiteName(), TextStyle{16, 400}.grey());
}

} // namespace

QString receiptSiteName()
{
    const QUrl site(QString::fromUtf8(build::webBase));
    // QUrl finds no host in an address written without a scheme; the configured text is then
    // printed as it stands.
    return site.host().isEmpty() ? QString::fromUtf8(build::webBase) : site.host();
}

// Document and seller are taken by value because the coroutine suspends while the logo loads, and
// references could dangle by then.
QCoro::Task<QImage> renderReceipt(ReceiptDoc doc, Seller seller, int widthPx)
{
    std::optional<QString> address = seller.logoUrl;
    const std::optional<QImage> logo = co_await ReceiptLogo::get(std::move(address));
    // Painted on a worker (a QImage needs no GUI thread), so the till's screen keeps turning; the faces
    // are registered here first.
    RasterPage::registerFonts();
    // The lambda holds its own copies, so the worker does not depend on this coroutine's variables
    // while it paints.
    QFuture<QImage> work = QtConcurrent::run([doc, seller, widthPx, logo] { return drawReceipt(doc, seller, widthPx, logo); });
    co_return co_await work;
}

QImage drawReceipt(const ReceiptDoc &doc, const Seller &seller, int widthPx, const std::optional<QImage> &logo)
{
    RasterPage page(widthPx, PageStyle::receipt());
    // Below 500 pixels the roll counts as narrow: 384 is narrow, 576 is not. The choice affects
    // sizes and the unit price line, while the page width itself comes from widthPx.
    const Receipt receipt{page, doc, widthPx < 500, doc.kind == ReceiptKind::creditNote};
    if (logo)
        drawLogo(receipt, *logo);
    // This order is the printed order. Moving a call moves its block on the paper, as each piece
    // starts where the one before left the pen.
    drawSeller(receipt, seller);
    drawTitle(receipt);
    drawOrderNumber(receipt);
    drawDocumentRows(receipt);
    drawBuyer(receipt);
    drawCreditOrigin(receipt);
    drawItems(receipt);
    drawTotals(receipt);
    drawPayment(receipt);
    drawQrCode(receipt);
    drawFooter(receipt);
    return page.finish();
}
