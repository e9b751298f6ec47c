#pragma once
// The catalogue's services wired as the app wires them, standing alone over a store and a client.
#include "services/business_profile.h"
#include "services/catalog_sync.h"
#include "services/customer_directory.h"
#include "services/product_catalog.h"

namespace testing_support {

struct CatalogSet {
    CatalogSet(Api *api, LocalStore *store) : business(api), sync(api, store, &products, &customers, &business) {}

    ProductCatalog products;
    CustomerDirectory customers;
    BusinessProfile business;
    CatalogSync sync;
};

// The rows a catalogue holds, each as its hash, to tell two catalogues that hold the same rows.
inline QHash<QString, size_t> rowsOf(const ProductCatalog &products)
{
    QHash<QString, size_t> out;
    for (auto it = products.productRows().cbegin(); it != products.productRows().cend(); ++it)
        out.insert(it.key(), (*it)->rowHash);
    return out;
}

} // namespace testing_support
