#pragma once
// Products in list order, each an immutable record held once. The catalogue, its list model and the workers
// that filter or compare the list share the records: a copy of the list costs a pointer a product, and a
// product replaced (a sale's stock, an edit) leaves every other record where it is.
#include "data/product.h"

#include <QList>
#include <iterator>
#include <memory>

using ProductRef = std::shared_ptr<const Product>;

inline ProductRef recordOf(Product p)
{
    return std::make_shared<const Product>(std::move(p));
}

class ProductList {
public:
    // Reads the records as products.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Product;
        using difference_type = qsizetype;
        using pointer = const Product *;
        using reference = const Product &;

        const_iterator() = default;
        explicit const_iterator(QList<ProductRef>::const_iterator at) : _at(at) {}
        reference operator*() const { return **_at; }
        pointer operator->() const { return _at->get(); }
        const_iterator &operator++()
        {
            ++_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator was = *this;
            ++_at;
            return was;
        }
        bool operator==(const const_iterator &o) const { return _at == o._at; }

    private:
        QList<ProductRef>::const_iterator _at;
    };

    ProductList() = default;
    explicit ProductList(QList<ProductRef> records) : _records(std::move(records)) {}

    qsizetype size() const { return _records.size(); }
    bool isEmpty() const { return _records.isEmpty(); }
    const Product &operator[](qsizetype i) const { return *_records[i]; }
    const Product &at(qsizetype i) const { return *_records.at(i); }
    const Product &first() const { return *_records.first(); }
    const_iterator begin() const { return const_iterator(_records.cbegin()); }
    const_iterator end() const { return const_iterator(_records.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The records themselves, to share one or to change the list.
    const QList<ProductRef> &records() const { return _records; }
    QList<ProductRef> &records() { return _records; }

private:
    QList<ProductRef> _records;
};
