#include "services/catalog_service.h"

#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/filter_id.h"
#include "core/store.h"
#include "data/record_fields.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>

namespace {

constexpr std::chrono::milliseconds kSyncTimeout{40000};

QString upperTrim(const std::optional<QString> &s)
{
    return s ? s->trimmed().toUpper() : QString();
}

QJsonObject syncParams(const std::optional<QDateTime> &since, const std::optional<QString> &branch)
{
    QJsonObject p;
    p.insert(QStringLiteral("p_since"),
             since ? QJsonValue(since->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null));
    p.insert(QStringLiteral("p_branch"), branch ? QJsonValue(*branch) : QJsonValue(QJsonValue::Null));
    return p;
}

Api::SelectOptions branchIndustryQuery(const QString &branchId)
{
    Api::SelectOptions o;
    o.columns = QStringLiteral("industry_type");
    o.filters.append({QStringLiteral("id"), QStringLiteral("eq.") + branchId});
    o.limit = 1;
    return o;
}

Api::SelectOptions settingsIndustryQuery()
{
    Api::SelectOptions o;
    o.columns = QStringLiteral("industry_type");
    o.order = QStringLiteral("created_at.desc");
    o.limit = 1;
    return o;
}

Api::SelectOptions specialistsQuery()
{
    Api::SelectOptions o;
    o.columns = QStringLiteral("id,name,is_active");
    o.order = QStringLiteral("sort_order.asc,name.asc");
    o.limit = 200;
    return o;
}

std::optional<QString> industryOf(const QList<QJsonObject> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return toS(rows.first().value(QLatin1String("industry_type")));
}

// The device's local time without a zone, as the document keeps "last_sync".
QString localStamp(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// A stored or answered time: ISO-8601 with or without a zone; none when it does not parse.
std::optional<QDateTime> timeOf(const QJsonValue &v)
{
    return instantOf(v);
}

QJsonValue orNull(const std::optional<QString> &s)
{
    return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

void putRows(QHash<QString, QJsonObject> &rows, const QJsonValue &list)
{
    for (const QJsonObject &row : asList(list))
        rows.insert(textOf(row.value(QLatin1String("id"))), row);
}

} // namespace

QString normPhone(const QString &text)
{
    QString d;
    d.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= '0' && c.unicode() <= '9')
            d.append(c);
    if (d.startsWith(QLatin1String("00966")))
        d.remove(0, 5);
    if (d.startsWith(QLatin1String("966")))
        d.remove(0, 3);
    if (d.size() == 9 && d.startsWith(QLatin1Char('5')))
        d.prepend(QLatin1Char('0'));
    return d;
}

CatalogService::CatalogService(Api *api, LocalStore *store, QObject *parent)
    : QObject(parent), _api(api), _store(store), _seller(Seller::from(QJsonObject()))
{
}

QString CatalogService::_file() const
{
    return QStringLiteral("catalog_") + _tenantId.value_or(QString());
}

bool CatalogService::zatcaActive() const
{
    return _zatca.value(QLatin1String("status")) == QJsonValue(QStringLiteral("active"));
}

bool CatalogService::supportsB2B() const
{
    return _zatca.value(QLatin1String("supports_b2b")) != QJsonValue(false);
}

CatalogService::Profile CatalogService::profile() const
{
    if (_industry == QLatin1String("restaurant") || _industry == QLatin1String("cafe"))
        return Profile::food;
    if (_industry == QLatin1String("salon") || _industry == QLatin1String("spa") || _industry == QLatin1String("car_wash"))
        return Profile::beauty;
    if (_industry == QLatin1String("clinic") || _industry == QLatin1String("services"))
        return Profile::pro;
    return Profile::retail;
}

QCoro::Task<> CatalogService::load(QString tenantId)
{
    _tenantId = tenantId;
    _productRows.clear();
    _customerRows.clear();
    if (auto doc = _store->readMap(_file())) {
        putRows(_productRows, doc->value(QLatin1String("products")));
        putRows(_customerRows, doc->value(QLatin1String("customers")));
        _applyMeta(*doc);
        _serverTime = timeOf(doc->value(QLatin1String("server_time")));
        _lastSync = timeOf(doc->value(QLatin1String("last_sync")));
    }
    _rebuild();
    co_return;
}

void CatalogService::_applyMeta(const QJsonObject &m)
{
    const QJsonValue categories = m.value(QLatin1String("categories"));
    if (categories.isArray()) {
        QList<ProductCategory> list;
        for (const QJsonObject &row : asList(categories)) {
            ProductCategory c(row);
            if (c.isActive)
                list.append(c);
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const ProductCategory &a, const ProductCategory &b) { return a.sortOrder < b.sortOrder; });
        _categories = list;
    }
    const QJsonValue branches = m.value(QLatin1String("branches"));
    if (branches.isArray()) {
        QList<Branch> list;
        for (const QJsonObject &row : asList(branches))
            list.append(Branch(row));
        _branches = list;
    }
    const QJsonValue seller = m.value(QLatin1String("seller"));
    if (seller.isObject())
        _seller = Seller::from(seller.toObject());
    const QJsonValue industry = m.value(QLatin1String("industry"));
    if (industry.isString())
        _industry = industry.toString();
    const QJsonValue specialists = m.value(QLatin1String("specialists"));
    if (specialists.isArray())
        _specialists = asList(specialists);
    emit logoWanted(_seller.logoUrl);
    const QJsonValue zatca = m.value(QLatin1String("zatca"));
    if (zatca.isObject())
        _zatca = zatca.toObject();
    const QJsonValue loyalty = m.value(QLatin1String("loyalty_required"));
    if (!loyalty.isNull() && !loyalty.isUndefined())
        _loyaltyRequired = static_cast<int>(std::clamp<int64_t>(toI(loyalty), 1, 100));
}

QCoro::Task<bool> CatalogService::sync(std::optional<QString> branchId, bool full)
{
    if (!_tenantId || _syncing)
        co_return false;
    _syncing = true;
    emit changed();
    try {
        const std::optional<QDateTime> since = full ? std::nullopt : _serverTime;
        const QJsonObject params = syncParams(since, branchId);
        const QJsonValue raw = co_await _api->rpc(QStringLiteral("app_sync"), params, kSyncTimeout);
        // An answer that is not the sync's map (a proxy's page, a cut-off or empty body) applies nothing
        // and is no success: the cursor and the time of the last sync stay.
        const QJsonValue first = raw.isArray() && !raw.toArray().isEmpty() ? raw.toArray().at(0) : raw;
        if (!first.isObject())
            throw UnexpectedAnswer();
        const QJsonObject answer = first.toObject();

        // The answer is applied to copies, so a failure further on leaves the catalogue as it was.
        QHash<QString, QJsonObject> products = _productRows;
        QHash<QString, QJsonObject> customers = _customerRows;
        if (answer.value(QLatin1String("full")) == QJsonValue(true)) {
            products.clear();
            customers.clear();
        }
        putRows(products, answer.value(QLatin1String("products")));
        const QJsonValue ids = answer.value(QLatin1String("product_ids"));
        if (ids.isArray()) {
            QSet<QString> keep;
            for (const QJsonValue &id : ids.toArray())
                keep.insert(textOf(id));
            for (auto it = products.begin(); it != products.end();)
                it = keep.contains(it.key()) ? std::next(it) : products.erase(it);
        }
        putRows(customers, answer.value(QLatin1String("customers")));
        _productRows = std::move(products);
        _customerRows = std::move(customers);
        _applyMeta(answer);

        co_await _loadIndustry(branchId);

        // Without the server's own time the old cursor stays: the device's clock may run ahead of the
        // server's, and a cursor taken from it would skip the changes made in between.
        if (auto t = timeOf(answer.value(QLatin1String("server_time"))))
            _serverTime = t;
        _lastSync = Clock::now();
        co_await _persist();
        _syncing = false;
        _lastError.reset();
        _rebuild();
        co_return true;
    } catch (...) {
        _lastError = friendlyError(std::current_exception());
    }
    _syncing = false;
    emit changed();
    co_return false;
}

QCoro::Task<> CatalogService::_loadIndustry(std::optional<QString> branchId)
{
    try {
        std::optional<QString> industry;
        if (branchId && isFilterId(*branchId)) {
            const Api::SelectOptions query = branchIndustryQuery(*branchId);
            const QList<QJsonObject> rows = co_await _api->select(QStringLiteral("branches"), query);
            industry = industryOf(rows);
        }
        if (!industry || industry->isEmpty()) {
            const Api::SelectOptions query = settingsIndustryQuery();
            const QList<QJsonObject> rows = co_await _api->select(QStringLiteral("app_settings"), query);
            industry = industryOf(rows);
        }
        if (!industry || industry->isEmpty())
            industry = QStringLiteral("general");
        _industry = *industry;
        if (profile() == Profile::beauty) {
            QList<QJsonObject> kept;
            const Api::SelectOptions query = specialistsQuery();
            const QList<QJsonObject> rows = co_await _api->select(QStringLiteral("booking_specialists"), query);
            for (const QJsonObject &row : rows)
                if (row.value(QLatin1String("is_active")) != QJsonValue(false))
                    kept.append(row);
            _specialists = kept;
        } else {
            _specialists.clear();
        }
    } catch (...) {
        // Silent: what was set before the failure stays.
    }
}

void CatalogService::_rebuild()
{
    QList<Product> products;
    products.reserve(_productRows.size());
    for (const QJsonObject &row : std::as_const(_productRows)) {
        Product p(row);
        if (p.isActive)
            products.append(std::move(p));
    }
    std::sort(products.begin(), products.end(), [](const Product &a, const Product &b) {
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        if (a.displayName != b.displayName)
            return a.displayName < b.displayName;
        return a.id < b.id; // the rows come from a hash: keep equal names in a fixed order
    });
    QList<Customer> customers;
    customers.reserve(_customerRows.size());
    for (const QJsonObject &row : std::as_const(_customerRows))
        customers.append(Customer(row));
    std::sort(customers.begin(), customers.end(), [](const Customer &a, const Customer &b) {
        if (a.name != b.name)
            return a.name < b.name;
        return a.id < b.id;
    });
    _products = std::move(products);
    _customers = std::move(customers);

    _byBarcode.clear();
    _bySku.clear();
    _byPhone.clear();
    // Walked backwards so the first product of a code is the one left in the index.
    for (qsizetype i = _products.size() - 1; i >= 0; --i) {
        if (const QString b = upperTrim(_products[i].barcode); !b.isEmpty())
            _byBarcode.insert(b, i);
        if (const QString s = upperTrim(_products[i].sku); !s.isEmpty())
            _bySku.insert(s, i);
    }
    for (qsizetype i = _customers.size() - 1; i >= 0; --i)
        _byPhone.insert(normPhone(_customers[i].phone.value_or(QString())), i);
    emit changed();
}

std::optional<Product> CatalogService::byBarcode(const QString &code) const
{
    const QString c = code.trimmed().toUpper();
    if (c.isEmpty())
        return std::nullopt;
    if (auto it = _byBarcode.constFind(c); it != _byBarcode.constEnd())
        return _products.at(*it);
    if (auto it = _bySku.constFind(c); it != _bySku.constEnd())
        return _products.at(*it);
    return std::nullopt;
}

std::optional<Customer> CatalogService::byPhone(const QString &phone) const
{
    const QString n = normPhone(phone);
    if (n.size() < 9)
        return std::nullopt;
    if (auto it = _byPhone.constFind(n); it != _byPhone.constEnd())
        return _customers.at(*it);
    return std::nullopt;
}

QCoro::Task<> CatalogService::upsertProduct(QJsonObject row)
{
    const QString id = textOf(row.value(QLatin1String("id")));
    QJsonObject merged = _productRows.value(id);
    for (auto it = row.begin(); it != row.end(); ++it)
        merged.insert(it.key(), it.value());
    _productRows.insert(id, merged);
    _rebuild();
    co_await _persist();
}

QCoro::Task<> CatalogService::upsertCustomer(QJsonObject row)
{
    const QString id = textOf(row.value(QLatin1String("id")));
    QJsonObject merged = _customerRows.value(id);
    for (auto it = row.begin(); it != row.end(); ++it)
        merged.insert(it.key(), it.value());
    _customerRows.insert(id, merged);
    _rebuild();
    co_await _persist();
}

void CatalogService::applyLocalSale(const QList<std::pair<QString, int>> &lines)
{
    bool changedAny = false;
    for (const auto &[productId, qty] : lines) {
        auto it = _productRows.find(productId);
        if (it == _productRows.end() || it->value(QLatin1String("track_inventory")) != QJsonValue(true))
            continue;
        const double stock = toD(it->value(QLatin1String("stock_quantity")));
        it->insert(QStringLiteral("stock_quantity"), stock - qty);
        changedAny = true;
    }
    if (!changedAny)
        return;
    _rebuild();
    background::spawn(QStringLiteral("catalog write"), [this]() -> QCoro::Task<> { co_await _persist(); });
}

QJsonObject CatalogService::_document() const
{
    QJsonArray products;
    for (const QJsonObject &row : _productRows)
        products.append(row);
    QJsonArray customers;
    for (const QJsonObject &row : _customerRows)
        customers.append(row);
    QJsonArray categories;
    for (const ProductCategory &c : _categories) {
        QJsonObject m;
        m.insert(QStringLiteral("id"), c.id);
        m.insert(QStringLiteral("name_ar"), c.name);
        m.insert(QStringLiteral("is_active"), c.isActive);
        m.insert(QStringLiteral("sort_order"), static_cast<qint64>(c.sortOrder));
        categories.append(m);
    }
    QJsonArray branches;
    for (const Branch &b : _branches) {
        QJsonObject m;
        m.insert(QStringLiteral("id"), b.id);
        m.insert(QStringLiteral("name"), b.name);
        branches.append(m);
    }
    QJsonArray specialists;
    for (const QJsonObject &s : _specialists)
        specialists.append(s);
    QJsonObject seller;
    seller.insert(QStringLiteral("name"), _seller.name);
    seller.insert(QStringLiteral("vat_number"), _seller.vatNumber);
    seller.insert(QStringLiteral("cr_number"), orNull(_seller.crNumber));
    seller.insert(QStringLiteral("address"), orNull(_seller.address));
    seller.insert(QStringLiteral("phone"), orNull(_seller.phone));
    seller.insert(QStringLiteral("logo_url"), orNull(_seller.logoUrl));

    QJsonObject doc;
    doc.insert(QStringLiteral("products"), products);
    doc.insert(QStringLiteral("customers"), customers);
    doc.insert(QStringLiteral("categories"), categories);
    doc.insert(QStringLiteral("branches"), branches);
    doc.insert(QStringLiteral("industry"), _industry);
    doc.insert(QStringLiteral("specialists"), specialists);
    doc.insert(QStringLiteral("seller"), seller);
    doc.insert(QStringLiteral("zatca"), _zatca);
    doc.insert(QStringLiteral("loyalty_required"), _loyaltyRequired);
    doc.insert(QStringLiteral("server_time"),
               _serverTime ? QJsonValue(_serverTime->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null));
    doc.insert(QStringLiteral("last_sync"), _lastSync ? QJsonValue(localStamp(*_lastSync)) : QJsonValue(QJsonValue::Null));
    return doc;
}

QCoro::Task<bool> CatalogService::_persist()
{
    const QJsonObject doc = _document();
    co_return co_await _store->write(_file(), doc);
}
