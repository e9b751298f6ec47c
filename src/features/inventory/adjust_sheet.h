#pragma once
#include "core/action_result.h"
#include "data/product.h"
#include "ui/modal_dialog.h"

#include <QJsonObject>
#include <QPointer>
#include <QCoroTask>
#include <optional>

class Api;
class AppServices;
class ProductCatalog;
class LabeledField;
namespace ui {
class BusyButton;
class ChoiceRow;
}

// The bottom sheet that records a delivery or a loss of one product through adjust_stock and merges the
// new stock into the catalogue; it finishes Accepted with the new stock in newStock().
class AdjustSheet : public ui::ModalDialog {
    Q_OBJECT
public:
    AdjustSheet(QWidget *context, AppServices &services, Product product);

    QCoro::Task<> save();
    std::optional<double> newStock() const { return _newStock; }

    ui::ChoiceRow *mode() const { return _modeRow; }
    LabeledField *qtyField() const { return _qty; }
    LabeledField *unitCost() const { return _unitCost; }
    LabeledField *reason() const { return _reason; }
    ui::BusyButton *saveButton() const { return _saveButton; }

private:
    // The save's call: records the movement and merges the new stock into the catalogue and the sheet.
    static QCoro::Task<ActionResult> write(Api *api, ProductCatalog *catalog, QJsonObject params,
                                           QString productId, std::optional<double> unitCost,
                                           QPointer<AdjustSheet> sheet);

    AppServices &_services;
    Product _product;
    QString _mode = QStringLiteral("add");
    std::optional<double> _newStock;
    // Made when the sheet opens and sent with every try: a try after a lost answer moves no stock twice.
    QString _requestId;
    ui::ChoiceRow *_modeRow;
    LabeledField *_qty;
    LabeledField *_unitCost;
    LabeledField *_reason;
    ui::BusyButton *_saveButton;
};
