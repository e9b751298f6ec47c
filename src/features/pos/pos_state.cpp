#include "features/pos/pos_state.h"

#include "data/product_search.h"
#include "features/pos/cart_totals.h"
#include "services/product_catalog.h"
#include "ui/catalog_list_model.h"

#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

PosState::PosState(const ProductCatalog &catalog, QObject *parent)
    : QObject(parent), _catalog(catalog), _category(allCategories())
{
}

ActionResult PosState::add(const Product &p, int n)
{
    // A stored price beyond exact halalas cannot be charged: selling it at any figure would be wrong.
    if (p.unpriced())
        return ActionResult::refused(u"لا يمكن بيع «"_s + p.displayName + u"»: سعره غير صالح — صحّح السعر من شاشة المنتجات"_s);
    const auto line = std::find_if(_cart.begin(), _cart.end(),
                                   [&](const CartLine &l) { return l.productId == p.id && !l.free; });
    if (n > CartLine::maxQty || (line != _cart.end() && line->qty > CartLine::maxQty - n))
        return ActionResult::refused(CartLine::tooManyText());
    if (line != _cart.end()) {
        line->qty += n;
    } else {
        _cart << CartLine::of(p, n);
    }
    _lastAdded = p.id;
    emit changed();
    // A later add of another product moves the highlight; this check then leaves it alone, and adding the
    // same product again does not stretch it beyond its first add.
    QTimer::singleShot(highlightTime, this, [this, id = p.id] {
        if (_lastAdded == id) {
            _lastAdded.reset();
            emit changed();
        }
    });
    return ActionResult();
}

QHash<QString, int> PosState::inCart() const
{
    QHash<QString, int> out;
    for (const CartLine &l : _cart)
        out.insert(l.productId, l.qty);
    return out;
}

void PosState::changeLine(qsizetype i, const std::function<void(CartLine &)> &edit)
{
    if (i < 0 || i >= _cart.size())
        return;
    edit(_cart[i]);
    emit changed();
}

QList<Product> PosState::filtered() const
{
    const QString q = tillQuery(_search);
    const ProductList &products = _catalog.products();
    const QList<ProductSearchKeys> &keys = _searchKeys();
    QList<Product> out;
    for (qsizetype i = 0; i < products.size(); ++i)
        if (tillMatches(products[i], keys[i], _category, q))
            out << products[i];
    return out;
}

const QList<ProductSearchKeys> &PosState::_searchKeys() const
{
    // The screens' list model holds the keys of the catalogue's list once it has followed it: those serve,
    // and no second set is built here (on the screens' thread, on the first Enter after each change) and kept.
    if (const ui::CatalogListModel *model = ui::CatalogListModel::find(_catalog); model && model->current()) {
        _keys = {};
        _keysRevision.reset();
        return model->keyList();
    }
    const quint64 revision = _catalog.productsRevision();
    if (_keysRevision != revision) {
        const ProductList &products = _catalog.products();
        _keys.clear();
        _keys.reserve(products.size());
        for (const Product &p : products)
            _keys.append(ProductSearchKeys(p));
        _keysRevision = revision;
    }
    return _keys;
}

ActionResult PosState::submitSearch(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return ActionResult();
    std::optional<Product> p = _catalog.byBarcode(code);
    if (!p) {
        const QList<Product> matches = filtered();
        if (matches.size() == 1)
            p = matches.first();
    }
    if (!p)
        return ActionResult();
    if (ActionResult added = add(*p); !added)
        return added;
    setSearch(QString());
    return ActionResult();
}

std::optional<QString> PosState::scannerKey(int key, const QString &text, quint64 at, KeyFocus focus)
{
    if (focus == KeyFocus::otherTextField)
        return std::nullopt;
    const std::optional<QString> code = _scanner.press(key, text, at);
    // In the search box the code has been typed into the box, whose own Enter submits it.
    if (focus == KeyFocus::searchBox)
        return std::nullopt;
    return code;
}

ActionResult PosState::scan(const QString &code)
{
    const std::optional<Product> p = _catalog.byBarcode(code);
    if (!p)
        return ActionResult::refused(u"باركود غير مسجّل: "_s + code);
    return add(*p);
}

void PosState::setSearch(const QString &text)
{
    if (text == _search)
        return;
    _search = text;
    emit changed();
}

void PosState::setCategory(const QString &id)
{
    if (id == _category)
        return;
    _category = id;
    emit changed();
}

void PosState::setPayment(PaymentMethod m)
{
    if (m == _payment)
        return;
    _payment = m;
    emit changed();
}

void PosState::setDiscount(const DiscountEntry &d)
{
    if (d == _discount)
        return;
    _discount = d;
    emit changed();
}

void PosState::setLoyalty(std::optional<Customer> c)
{
    _loyalty = std::move(c);
    emit changed();
}

void PosState::setBuyer(std::optional<Customer> c)
{
    // A company invoice carries no loyalty customer; removing the buyer does not bring one back.
    if (c)
        _loyalty.reset();
    _buyer = std::move(c);
    emit changed();
}

void PosState::setBusy(bool b)
{
    if (b == _busy)
        return;
    _busy = b;
    emit changed();
}

void PosState::setOrderType(OrderType t)
{
    if (t == _orderType)
        return;
    _orderType = t;
    emit changed();
}

void PosState::setTable(const QString &text)
{
    if (text == _table)
        return;
    _table = text;
    emit changed();
}

void PosState::setAddress(const QString &text)
{
    if (text == _address)
        return;
    _address = text;
    emit changed();
}

ActionResult PosState::setQty(qsizetype i, int n)
{
    if (i < 0 || i >= _cart.size())
        return ActionResult();
    if (n > CartLine::maxQty)
        return ActionResult::refused(CartLine::tooManyText());
    if (n > 0)
        _cart[i].qty = n;
    else
        _cart.removeAt(i);
    emit changed();
    return ActionResult();
}

void PosState::clearLines()
{
    if (_cart.isEmpty())
        return;
    _cart.clear();
    emit changed();
}

void PosState::clearSale()
{
    _cart.clear();
    _discount = DiscountEntry{};
    _loyalty.reset();
    _buyer.reset();
    _table.clear();
    _address.clear();
    emit changed();
}

double PosState::gross() const
{
    return cartGross(_cart);
}

double PosState::discountAmount() const
{
    return ::discountAmount(_discount, gross());
}

DocTotals PosState::totals() const
{
    return cartTotals(_cart, discountAmount());
}
