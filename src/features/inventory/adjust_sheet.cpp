#include "features/inventory/adjust_sheet.h"

#include "ui/number_text.h"

#include "app/app_services.h"
#include "core/api.h"
#include "core/background.h"
#include "core/format.h"
#include "ui/theme.h"
#include "services/catalog_service.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/choice_row.h"
#include "ui/labeled_field.h"
#include "ui/snack.h"
#include "ui/text.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace {

using ui::readDecimal;

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The server may have recorded the movement: the operator checks before trying again.
QString noStockText()
{
    return u("ما رجع السيرفر رصيد المخزون الجديد — راجع الكمية بعد المزامنة قبل ما تعيد");
}

QJsonObject adjustParams(const QString &product, double delta, const QString &reason, std::optional<double> unitCost)
{
    QJsonObject p;
    p.insert(QStringLiteral("p_product"), product);
    p.insert(QStringLiteral("p_delta"), delta);
    p.insert(QStringLiteral("p_reason"), reason);
    p.insert(QStringLiteral("p_unit_cost"), unitCost ? QJsonValue(*unitCost) : QJsonValue(QJsonValue::Null));
    return p;
}

QJsonObject stockRow(const QString &product, double stock, std::optional<double> cost)
{
    QJsonObject r;
    r.insert(QStringLiteral("id"), product);
    r.insert(QStringLiteral("stock_quantity"), stock);
    r.insert(QStringLiteral("track_inventory"), true);
    if (cost)
        r.insert(QStringLiteral("cost_price"), *cost);
    return r;
}

} // namespace

AdjustSheet::AdjustSheet(QWidget *context, AppServices &services, Product product)
    : ui::ModalDialog(context, Placement::bottom, 560), _services(services), _product(std::move(product))
{
    setObjectName(QStringLiteral("adjustSheet"));
    QVBoxLayout *b = body();
    b->addWidget(ui::label(_product.displayName, textRole::titleMedium, surface()));
    auto *current = ui::label(u("الكمية الحالية: ") + qty(_product.stockQuantity), textRole::body, surface());
    ui::setMuted(current);
    b->addWidget(current);

    _modeRow = new ChoiceRow(ChoiceRow::Look::segmented,
                             {{QStringLiteral("add"), u("توريد / إضافة"), icons::add},
                              {QStringLiteral("sub"), u("تالف / نقص"), icons::remove}},
                             _mode, surface());
    b->addWidget(_modeRow);

    _qty = new LabeledField({.label = u("الكمية"), .keyboard = LabeledField::Keyboard::decimal, .ltr = true, .autofocus = true},
                            surface());
    _qty->setObjectName(QStringLiteral("adjustQty"));
    _unitCost = new LabeledField({.label = u("تكلفة الوحدة (اختياري)"), .keyboard = LabeledField::Keyboard::decimal, .ltr = true},
                                 surface());
    _unitCost->setObjectName(QStringLiteral("adjustCost"));
    _reason = new LabeledField({.label = u("السبب / الملاحظة")}, surface());
    _reason->setObjectName(QStringLiteral("adjustReason"));
    b->addWidget(_qty);
    b->addWidget(_unitCost);
    b->addWidget(_reason);
    connect(_modeRow, &ChoiceRow::chosen, this, [this](const QString &key) {
        _mode = key;
        _unitCost->setVisible(key == QLatin1String("add"));
    });

    _saveButton = new BusyButton({.label = u("حفظ"),
                                  .onPressed = [this] { background::spawn(QStringLiteral("stock save"), [this] { return save(); }); },
                                  .icon = icons::save,
                                  .expand = true},
                                 surface());
    _saveButton->setObjectName(QStringLiteral("saveAdjust"));
    b->addWidget(_saveButton);
}

QCoro::Task<> AdjustSheet::save()
{
    if (_saving)
        co_return;
    const double q = readDecimal(_qty->text()).value_or(0);
    if (!(q > 0)) {
        showSnack(this, u("اكتب الكمية"), true);
        co_return;
    }
    auto alive = ui::alive(this);
    _saving = true;
    _saveButton->setBusy(true);
    const bool add = _mode == QLatin1String("add");
    const QString typed = _reason->text().trimmed();
    const QString reason = !typed.isEmpty() ? typed : add ? u("توريد") : u("تالف/جرد");
    // A unit cost belongs to a delivery only (a loss has none, whatever the hidden field still holds), and
    // the catalogue keeps the very value the server got.
    const std::optional<double> unitCost = add ? readDecimal(_unitCost->text()) : std::nullopt;
    const QJsonObject params = adjustParams(_product.id, add ? q : -q, reason, unitCost);
    Api *api = &_services.api();
    CatalogService *catalog = &_services.catalog();
    const QString productId = _product.id;
    std::optional<QString> failure;
    double stock = 0;
    try {
        const QJsonValue reply = co_await api->rpc(QString::fromLatin1("adjust_stock"), params);
        const QJsonValue newStock = asMap(reply).value(QLatin1String("stock"));
        // Without the new stock there is nothing to show or keep: a stock of 0 would be a guess.
        if (newStock.isUndefined() || newStock.isNull()) {
            failure = noStockText();
        } else {
            stock = toD(newStock);
            const QJsonObject merged = stockRow(productId, stock, unitCost);
            co_await catalog->upsertProduct(merged);
        }
    } catch (const std::exception &e) {
        failure = friendlyError(e);
    }
    if (!alive)
        co_return;
    _saving = false;
    _saveButton->setBusy(false);
    if (failure) {
        showSnack(this, *failure, true);
        co_return;
    }
    _newStock = stock;
    accept();
}
