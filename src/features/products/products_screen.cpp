#include "features/products/products_screen.h"

#include "app/app_services.h"
#include "core/background.h"
#include "core/format.h"
#include "core/theme.h"
#include "features/products/product_form.h"
#include "printing/receipt_labels.h"
#include "services/catalog_service.h"
#include "services/connectivity_service.h"
#include "ui/alive.h"
#include "ui/choice_row.h"
#include "ui/empty_state.h"
#include "ui/floating_button.h"
#include "ui/labeled_field.h"
#include "ui/modal_dialog.h"
#include "ui/section_app_bar.h"
#include "ui/snack.h"
#include "ui/status_chip.h"
#include "ui/t_card.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString allKey()
{
    return QStringLiteral("all");
}

QWidget *productCard(const Product &p, std::function<void()> onTap)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto *start = new QVBoxLayout;
    start->setSpacing(6);
    auto *name = ui::label(p.displayName, textRole::titleSmall, body);
    name->setObjectName(QStringLiteral("productName"));
    start->addWidget(name);
    auto *small = new QHBoxLayout;
    small->setSpacing(8);
    if (p.barcode && !p.barcode->isEmpty()) {
        auto *code = ui::label(*p.barcode, textRole::bodySmall, body);
        code->setObjectName(QStringLiteral("productBarcode"));
        code->setLayoutDirection(Qt::LeftToRight);
        ui::setMuted(code);
        small->addWidget(code);
    }
    if (p.vatCategory != QLatin1String("S")) {
        auto *vat = new StatusChip({.label = vatCategoryShortLabels.find(p.vatCategory).value_or(QString()),
                                    .color = tone::blue},
                                   body);
        vat->setObjectName(QStringLiteral("vatChip"));
        small->addWidget(vat);
    }
    if (p.trackInventory) {
        auto *stock = new StatusChip({.label = QString::fromUtf8("مخزون ") + qty(p.stockQuantity),
                                      .color = p.stockQuantity > p.minStockAlert ? tone::green : tone::red},
                                     body);
        stock->setObjectName(QStringLiteral("stockChip"));
        small->addWidget(stock);
    }
    small->addStretch(1);
    start->addLayout(small);
    row->addLayout(start, 1);
    const std::optional<UnitPrice> unit = p.price();
    auto *price = ui::label(unit ? money(double(unit->halalas) / 100.0) + QStringLiteral(" \u20C1") : QString::fromUtf8("بدون سعر"),
                            textRole::titleSmall, body);
    if (!unit)
        ui::setMuted(price);
    price->setObjectName(QStringLiteral("productPrice"));
    price->setWordWrap(false);
    row->addWidget(price);

    auto *card = new TCard({.child = body, .inset = {16, 12, 16, 12}, .onTap = std::move(onTap)});
    card->setObjectName(QStringLiteral("productCard"));
    card->setProperty("productId", p.id);
    return card;
}

} // namespace

ProductsScreen::ProductsScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setObjectName(QStringLiteral("productsScreen"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new SectionAppBar(services, {.title = QString::fromUtf8("المنتجات")}, this));

    auto *top = new QVBoxLayout;
    top->setContentsMargins(16, 8, 16, 4);
    top->setSpacing(8);
    _search = new LabeledField({.label = QString::fromUtf8("ابحث بالاسم أو الباركود"), .icon = icons::search}, this);
    _search->setObjectName(QStringLiteral("productSearch"));
    connect(_search->edit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        _query = t.trimmed();
        _rebuild();
    });
    top->addWidget(_search);

    _chips = new ChoiceRow(ChoiceRow::Look::chips, {}, _category);
    _chips->setObjectName(QStringLiteral("categoryChips"));
    connect(_chips, &ChoiceRow::chosen, this, [this](const QString &key) {
        _category = key;
        _rebuild();
    });
    auto *chipScroll = new QScrollArea(this);
    chipScroll->setWidget(_chips);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFixedHeight(44);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chips->setProperty("transparent", true);
    top->addWidget(chipScroll);
    col->addLayout(top);

    auto *listHost = new QWidget;
    listHost->setProperty("transparent", true);
    _list = new QVBoxLayout(listHost);
    _list->setContentsMargins(16, 4, 16, 96); // room for the add button
    _list->setSpacing(6);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("productList"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(listHost);
    col->addWidget(scroll, 1);

    auto *add = new FloatingButton(QString::fromUtf8("منتج جديد"), icons::add, [this] {
        QPointer<ProductsScreen> self(this);
        background::spawn(QStringLiteral("product form"), [self] { return openProductForm(self, self->_services, std::nullopt); });
    }, this);
    add->setObjectName(QStringLiteral("newProduct"));

    connect(&services.catalog(), &CatalogService::changed, this, [this] {
        _rebuildChips();
        _rebuild();
    });
    _rebuildChips();
    _rebuild();
}

bool ProductsScreen::passes(const Product &p, const QString &category, const QString &q)
{
    if (category != allKey() && p.categoryId.value_or(QString()) != category)
        return false;
    if (q.isEmpty())
        return true;
    return p.displayName.contains(q) || p.name.value_or(QString()).toLower().contains(q.toLower()) ||
           p.barcode.value_or(QString()).contains(q);
}

QList<Product> ProductsScreen::shown() const
{
    QList<Product> out;
    for (const Product &p : _services.catalog().products())
        if (passes(p, _category, _query))
            out << p;
    return out;
}

void ProductsScreen::_rebuildChips()
{
    QList<ChoiceRow::Option> options{{allKey(), QString::fromUtf8("الكل"), std::nullopt}};
    for (const ProductCategory &c : _services.catalog().categories())
        options << ChoiceRow::Option{c.id, c.name, std::nullopt};
    _chips->setOptions(options, _category);
}

void ProductsScreen::_rebuild()
{
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->hide(), w->deleteLater();
        delete item;
    }
    const QList<Product> products = shown();
    if (products.isEmpty()) {
        auto *empty = new EmptyState({.icon = icons::inventory, .title = QString::fromUtf8("لا توجد منتجات")});
        empty->setObjectName(QStringLiteral("productsEmpty"));
        _list->addWidget(empty);
        _list->addStretch(1);
        return;
    }
    QPointer<ProductsScreen> self(this);
    for (const Product &p : products)
        _list->addWidget(productCard(p, [self, p] {
            if (self)
                background::spawn(QStringLiteral("product form"),
                                  [self, p] { return openProductForm(self, self->_services, p); });
        }));
    _list->addStretch(1);
}

QCoro::Task<> openProductForm(QWidget *context, AppServices &services, std::optional<Product> product)
{
    if (!context)
        co_return;
    if (!services.connectivity().online()) {
        showSnack(context, QString::fromUtf8("إضافة وتعديل المنتجات تحتاج إنترنت"), true);
        co_return;
    }
    QPointer<ProductForm> page = new ProductForm(context, services, std::move(product));
    co_await ui::showModal(page);
    if (page)
        page->deleteLater();
}
