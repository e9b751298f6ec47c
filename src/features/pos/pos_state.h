#pragma once
// Everything of the sale in progress at the till: the cart and every choice made for it. It lives as long as
// the selling screen, so the sale survives visits to other sections; every change emits changed().
#include "core/action_result.h"
#include "core/pricing.h"
#include "data/cart_line.h"
#include "data/customer.h"
#include "data/product.h"
#include "data/product_search.h"
#include "data/sale_choices.h"
#include "ui/scan_reader.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class ProductCatalog;

class PosState : public QObject {
    Q_OBJECT
public:
    // How long the product added last stays highlighted.
    static constexpr std::chrono::milliseconds highlightTime{380};

    explicit PosState(const ProductCatalog &catalog, QObject *parent = nullptr);

    const ProductCatalog &catalog() const { return _catalog; }

    // The lines in the order they were added.
    const QList<CartLine> &cart() const { return _cart; }
    // Adds n of the product: to its first line that is not free, else as a new line at the product's current
    // price; the product becomes the highlighted one. A product without a usable price, or a line that would
    // go beyond CartLine::maxQty, is refused with the text to show.
    ActionResult add(const Product &p, int n = 1);
    // Product id -> quantity of its last line in the cart (a product with a free and a paid line shows the
    // later line's quantity, not the sum).
    QHash<QString, int> inCart() const;
    // Changes line i in place (the free toggle, the specialist) and tells the screen.
    void changeLine(qsizetype i, const std::function<void(CartLine &)> &edit);

    // The catalogue's products that pass the category and the search text, in catalogue order.
    QList<Product> filtered() const;

    const QString &search() const { return _search; }
    void setSearch(const QString &text);
    // "all" or a category id.
    const QString &category() const { return _category; }
    void setCategory(const QString &id);

    PaymentMethod payment() const { return _payment; }
    void setPayment(PaymentMethod m);
    const DiscountEntry &discount() const { return _discount; }
    void setDiscount(const DiscountEntry &d);
    const std::optional<Customer> &loyalty() const { return _loyalty; }
    void setLoyalty(std::optional<Customer> c);
    const std::optional<Customer> &buyer() const { return _buyer; }
    void setBuyer(std::optional<Customer> c);
    // A checkout is running.
    bool busy() const { return _busy; }
    void setBusy(bool b);
    // The product added last, for highlightTime after the add.
    const std::optional<QString> &lastAdded() const { return _lastAdded; }
    OrderType orderType() const { return _orderType; }
    void setOrderType(OrderType t);
    // Table number (dine in) and delivery address texts.
    const QString &table() const { return _table; }
    void setTable(const QString &text);
    const QString &address() const { return _address; }
    void setAddress(const QString &text);

    // Line i gets quantity n; n of 0 or less removes the line. Above CartLine::maxQty the line stays as it
    // is and the text to show comes back.
    ActionResult setQty(qsizetype i, int n);
    // Empties the cart's lines; the discount, customers, payment and order type stay.
    void clearLines();
    // What a completed sale clears: the lines, the discount, both customers, the table and address texts.
    // The payment method, order type, category and search stay.
    void clearSale();
    // The cart's gross in riyals, the discount in force (0 when it would take the whole invoice) and the
    // totals priced with it.
    double gross() const;
    double discountAmount() const;
    DocTotals totals() const;

    // Enter in the search box (and the end of a scan made there): a product of that barcode or SKU, else the
    // only product the text matches, is added and the box emptied. Refused when that product cannot be
    // sold; done when it was added or nothing matched.
    ActionResult submitSearch(const QString &text);

    // Where the keyboard focus is when a key press arrives.
    enum class KeyFocus { elsewhere, searchBox, otherTextField };
    // The barcode scanner's reading of one key press (not a repeat) with its time stamp in ms: collects
    // digits, Latin letters and hyphens that arrive within ui::ScanReader::gapMs of each other. Gives the
    // code when the key is the Enter that ends a scan of 4 or more characters outside the search box; the
    // key is then used up. Keys typed in another text field are left alone.
    std::optional<QString> scannerKey(int key, const QString &text, quint64 at, KeyFocus focus);
    // A scanned code: adds the product of that barcode or SKU; for an unknown code or a product that cannot be
    // sold, the message to show.
    ActionResult scan(const QString &code);

    // The scanner's characters so far and the time stamp (ms) of the last key press it saw; 0 before any.
    const QString &scanBuffer() const { return _scanner.buffer(); }
    quint64 lastKeyAt() const { return _scanner.lastKeyAt(); }

signals:
    void changed();

private:
    // The catalogue's products' search keys, in the order of its list: the list model's when it has followed
    // the list, else made here once per list of products rather than on every search.
    const QList<ProductSearchKeys> &_searchKeys() const;

    const ProductCatalog &_catalog;
    mutable QList<ProductSearchKeys> _keys;
    mutable std::optional<quint64> _keysRevision;
    QList<CartLine> _cart;
    QString _search;
    QString _category;
    PaymentMethod _payment = PaymentMethod::cash;
    DiscountEntry _discount;
    std::optional<Customer> _loyalty;
    std::optional<Customer> _buyer;
    bool _busy = false;
    std::optional<QString> _lastAdded;
    OrderType _orderType = OrderType::takeaway;
    QString _table;
    QString _address;
    ui::ScanReader _scanner;
};
