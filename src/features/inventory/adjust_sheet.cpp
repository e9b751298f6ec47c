/*
 * Records a stock movement for one product through the "adjust_stock" procedure. save() turns the
 * mode, quantity, reason and cost into parameters, and write() sends them, reads the new stock
 * from the reply, merges it into the catalogue and leaves it in _newStock for the opener. The
 * stock kept is the server's figure, not one worked out here. _requestId belongs to the sheet, so
 * every attempt made from it carries the same id.
 */
#include "features/inventory/adjust_sheet.h"

#include "ui/number_text.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/format.h"
#include "core/ids.h"
#include "ui/theme.h"
#include "services/product_catalog.h"
#include "ui/busy_button.h"
#include "ui/choice_row.h"
#include "ui/form_save.h"
#include "ui/labeled_field.h"
#include "ui/snack.h"
#include "ui/text.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using ui::readNumber;


// The server may have recorded the movement: the operator checks before trying again.
QString noStockText()
{
    return u"ما رجع السيرفر رصيد المخزون الجديد — راجع الكمية بعد المزامنة قبل ما تعيد"_s;
}

// p_unit_cost is always present, as null when there is no cost, so the procedure receives the same
// set of parameters for both modes.
QJsonObject adjustParams(const QString &product, double delta, const QString &reason, std::optional<double> unitCost,
                         const QString &requestId)
{
    QJsonObject p;
    p.insert(u"p_request"_s, requestId);
    p.insert(u"p_product"_s, product);
    p.insert(u"p_delta"_s, delta);
    p.insert(u"p_reason"_s, reason);
    p.insert(u"p_unit_cost"_s, unitCost ? QJsonValue(*unitCost) : QJsonValue(QJsonValue::Null));
    return p;
}

// A partial product row with just the fields a movement touches. Without a cost the key is left
// out instead of set to null, so the row says nothing about the cost price.
QJsonObject stockRow(const QString &product, double stock, std::optional<double> cost)
{
    QJsonObject r;
    r.insert(u"id"_s, product);
    r.insert(u"stock_quantity"_s, stock);
    r.insert(u"track_inventory"_s, true);
    if (cost)
        r.insert(u"cost_price"_s, *cost);
    return r;
}

} // namespace

AdjustSheet::AdjustSheet(QWidget *context, AppServices &services, Product product)
    : ui::ModalDialog(context, Placement::bottom, 560), _services(services), _product(std::move(product)),
      _requestId(uuidV4())
{
    setObjectName(u"adjustSheet"_s);
    QVBoxLayout *b = body();
    b->addWidget(ui::label(_product.displayName, textRole::titleMedium, surface()));
    auto *current = ui::label(u"الكمية الحالية: "_s + ltr(qty(_product.stockQuantity)), textRole::body, surface());
    ui::setMuted(current);
    b->addWidget(current);

    _modeRow = new ui::ChoiceRow(ui::ChoiceRow::Look::segmented,
                             {{u"add"_s, u"توريد / إضافة"_s, icons::add},
                              {u"sub"_s, u"تالف / نقص"_s, icons::remove}},
                             _mode, surface());
    b->addWidget(_modeRow);

    _qty = new LabeledField({.label = u"الكمية"_s, .keyboard = LabeledField::Keyboard::decimal, .ltr = true, .autofocus = true},
                            surface());
    _qty->setObjectName(u"adjustQty"_s);
    _unitCost = new LabeledField({.label = u"تكلفة الوحدة (اختياري)"_s, .keyboard = LabeledField::Keyboard::decimal, .ltr = true},
                                 surface());
    _unitCost->setObjectName(u"adjustCost"_s);
    _reason = new LabeledField({.label = u"السبب / الملاحظة"_s}, surface());
    _reason->setObjectName(u"adjustReason"_s);
    b->addWidget(_qty);
    b->addWidget(_unitCost);
    b->addWidget(_reason);
    // Switching the mode hides the cost field but keeps its text, so switching back to a delivery
    // brings the typed cost back.
    connect(_modeRow, &ui::ChoiceRow::chosen, this, [this](const QString &key) {
        _mode = key;
        _unitCost->setVisible(key == u"add"_s);
    });

    _saveButton = new ui::BusyButton({.label = u"حفظ"_s,
                                  .onPressed = [this] { background::spawn(u"stock save"_s, this, [this] { return save(); }); },
                                  .icon = icons::save,
                                  .expand = true},
                                 surface());
    _saveButton->setObjectName(u"saveAdjust"_s);
    b->addWidget(_saveButton);
}

QCoro::Task<> AdjustSheet::save()
{
    if (_saveButton->busy())
        co_return;
    const double q = readNumber(_qty->text()).value_or(0);
    // Empty or unreadable text counts as 0 and is refused here, and so is a negative number: the
    // direction comes from the mode, not from a typed sign.
    if (!(q > 0)) {
        showSnack(this, u"اكتب الكمية"_s, true);
        co_return;
    }
    const bool add = _mode == u"add"_s;
    const QString typed = _reason->text().trimmed();
    // A blank reason is replaced by a default that fits the mode, so the movement is never sent
    // without one.
    const QString reason = !typed.isEmpty() ? typed : add ? u"توريد"_s : u"تالف/جرد"_s;
    // A unit cost belongs to a delivery only (a loss has none, whatever the hidden field still holds), and
    // the catalogue keeps the very value the server got.
    const std::optional<double> unitCost = add ? readNumber(_unitCost->text()) : std::nullopt;
    // The mode sets the sign: a typed 5 goes out as 5 for a delivery and as -5 for a loss.
    const QJsonObject params = adjustParams(_product.id, add ? q : -q, reason, unitCost, _requestId);
    // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
    QCoro::Task<ActionResult> call =
        write(&_services.api(), &_services.catalog(), params, _product.id, unitCost, this);
    const QString done; // the opener tells the new stock
    co_await ui::finishSave(this, _saveButton, std::move(call), done);
}

// Static, working on copies and a guarded pointer, because the sheet may be destroyed while the
// call is under way. The catalogue is still updated then, and only the hand-over to the sheet is
// skipped.
QCoro::Task<ActionResult> AdjustSheet::write(Api *api, ProductCatalog *catalog, QJsonObject params,
                                                       QString productId, std::optional<double> unitCost,
                                                       QPointer<AdjustSheet> sheet)
{
    const QString procedure = u"adjust_stock"_s;
    const QJsonValue reply = co_await api->rpc(procedure, params);
    const QJsonValue newStock = objectOf(reply).value(u"stock"_s);
    // Without the new stock there is nothing to show or keep: a stock of 0 would be a guess.
    if (newStock.isUndefined() || newStock.isNull())
        co_return ActionResult::refused(noStockText());
    // Taken from the reply because other movements may have happened meanwhile: with 10 on screen,
    // 5 added and 2 sold elsewhere, the server answers 13, not 15.
    const double stock = numberOf(newStock);
    const QJsonObject merged = stockRow(productId, stock, unitCost);
    // Waits for the catalogue before _newStock is set, so an opener that reads the new stock finds
    // the catalogue already merged.
    co_await catalog->upsertProduct(merged);
    // Read by whoever opened the sheet once it is accepted.
    if (sheet)
        sheet->_newStock = stock;
    co_return ActionResult();
}
