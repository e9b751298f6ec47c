/*
 * Holds the business data in memory and works out which keys of it still have to be written. Data
 * enters by adopt() from storage or by take() from a sync answer; both go through _apply(), and
 * take() then asks the server for the industry. _data() turns the members back into their stored
 * form, and comparing that with _written shows what changed. pending() hands over the differing
 * keys and counts them as written at once, so a failed write must be followed by unwritten().
 */
#include "services/business_profile.h"

#include "core/api.h"
#include "core/filter_id.h"
#include "core/json_text.h"
#include "core/json_values.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

Api::SelectOptions branchIndustryQuery(const QString &branchId)
{
    Api::SelectOptions o;
    o.columns = u"industry_type"_s;
    // The id goes into the filter text as it is, so _loadIndustry() checks it with isFilterId()
    // before calling this.
    o.filters.append({u"id"_s, u"eq."_s + branchId});
    o.limit = 1;
    return o;
}

Api::SelectOptions settingsIndustryQuery()
{
    Api::SelectOptions o;
    o.columns = u"industry_type"_s;
    o.order = u"created_at.desc"_s;
    o.limit = 1;
    return o;
}

Api::SelectOptions specialistsQuery()
{
    Api::SelectOptions o;
    o.columns = u"id,name,is_active"_s;
    o.order = u"sort_order.asc,name.asc"_s;
    o.limit = 200;
    return o;
}

// No row gives none, which _loadIndustry() treats like an empty text: it moves on to its next
// source.
std::optional<QString> industryOf(const QList<QJsonObject> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return textOrNone(rows.first().value(u"industry_type"_s));
}

} // namespace

BusinessProfile::BusinessProfile(Api *api, QObject *parent)
    : QObject(parent), _api(api), _seller(Seller::from(QJsonObject()))
{
    // The defaults count as written, so a first change yields just the keys that differ from an
    // empty business.
    _written = _data();
}

bool BusinessProfile::zatcaActive() const
{
    return _zatca.value(u"status"_s) == QJsonValue(u"active"_s);
}

// Only an explicit false says no. A missing key reads as undefined, which differs from false, so a
// business without this setting supports it.
bool BusinessProfile::supportsB2B() const
{
    return _zatca.value(u"supports_b2b"_s) != QJsonValue(false);
}

BusinessProfile::Profile BusinessProfile::profile() const
{
    if (_industry == u"restaurant"_s || _industry == u"cafe"_s)
        return Profile::food;
    if (_industry == u"salon"_s || _industry == u"spa"_s || _industry == u"car_wash"_s)
        return Profile::beauty;
    if (_industry == u"clinic"_s || _industry == u"services"_s)
        return Profile::pro;
    // An industry not named above, "general" included, ends here.
    return Profile::retail;
}

void BusinessProfile::reset()
{
    _branches.clear();
    _seller = Seller::from(QJsonObject());
    _industry = u"general"_s;
    _specialists.clear();
    _zatca = QJsonObject();
    _written = _data();
}

// With no data the members stay as they are. Either way the result counts as written, so loading
// alone leaves nothing for pending().
void BusinessProfile::adopt(const std::optional<QJsonObject> &data)
{
    if (data)
        _apply(*data);
    _written = _data();
    emit changed();
}

// A key that is missing or of another type leaves the held value alone, so a partial answer does
// not wipe the rest. An empty list is a value and does replace.
void BusinessProfile::_apply(const QJsonObject &m)
{
    const QJsonValue branches = m.value(u"branches"_s);
    if (branches.isArray()) {
        QList<Branch> list;
        for (const QJsonObject &row : objectsOf(branches))
            list.append(Branch(row));
        _branches = list;
    }
    const QJsonValue seller = m.value(u"seller"_s);
    if (seller.isObject())
        _seller = Seller::from(seller.toObject());
    const QJsonValue industry = m.value(u"industry"_s);
    if (industry.isString())
        _industry = industry.toString();
    const QJsonValue specialists = m.value(u"specialists"_s);
    if (specialists.isArray())
        _specialists = objectsOf(specialists);
    emit logoWanted(_seller.logoUrl);
    const QJsonValue zatca = m.value(u"zatca"_s);
    if (zatca.isObject())
        _zatca = zatca.toObject();
}

// The result compares with the last written data, not with the state before the call, so a change
// still waiting to be written also gives true.
QCoro::Task<bool> BusinessProfile::take(QJsonObject answer, std::optional<QString> branchId)
{
    const QPointer<BusinessProfile> self(this);
    _apply(answer);
    // A sync's answer holds a whole catalogue: this copy goes before the wait, so that the sync lets the
    // last one go on a worker rather than this frame here once it ends.
    answer = QJsonObject();
    co_await _loadIndustry(std::move(branchId));
    if (!self)
        co_return false;
    emit changed();
    co_return _data() != _written;
}

QCoro::Task<> BusinessProfile::_loadIndustry(std::optional<QString> branchId)
{
    try {
        std::optional<QString> industry;
        if (branchId && isFilterId(*branchId)) {
            const Api::SelectOptions query = branchIndustryQuery(*branchId);
            const QList<QJsonObject> rows = co_await _api->select(u"branches"_s, query);
            industry = industryOf(rows);
        }
        if (!industry || industry->isEmpty()) {
            const Api::SelectOptions query = settingsIndustryQuery();
            const QList<QJsonObject> rows = co_await _api->select(u"app_settings"_s, query);
            industry = industryOf(rows);
        }
        if (!industry || industry->isEmpty())
            industry = u"general"_s;
        // Set before profile() is called, since that reads _industry. If the specialists' request
        // then fails, the new industry stays beside the specialists held before.
        _industry = *industry;
        if (profile() == Profile::beauty) {
            QList<QJsonObject> kept;
            const Api::SelectOptions query = specialistsQuery();
            const QList<QJsonObject> rows = co_await _api->select(u"booking_specialists"_s, query);
            for (const QJsonObject &row : rows)
                if (row.value(u"is_active"_s) != QJsonValue(false))
                    kept.append(row);
            _specialists = kept;
        } else {
            _specialists.clear();
        }
    } catch (...) {
        // Silent: what was set before the failure stays.
    }
}

// Uses the key names that _apply() reads, so stored data can be adopted again. Branches keep only
// their id and name here.
QJsonObject BusinessProfile::_data() const
{
    QJsonArray branches;
    for (const Branch &b : _branches) {
        QJsonObject m;
        m.insert(u"id"_s, b.id);
        m.insert(u"name"_s, b.name);
        branches.append(m);
    }
    QJsonArray specialists;
    for (const QJsonObject &s : _specialists)
        specialists.append(s);
    QJsonObject seller;
    seller.insert(u"name"_s, _seller.name);
    seller.insert(u"vat_number"_s, _seller.vatNumber);
    seller.insert(u"cr_number"_s, orNull(_seller.crNumber));
    seller.insert(u"address"_s, orNull(_seller.address));
    seller.insert(u"phone"_s, orNull(_seller.phone));
    seller.insert(u"logo_url"_s, orNull(_seller.logoUrl));

    QJsonObject data;
    data.insert(u"branches"_s, branches);
    data.insert(u"industry"_s, _industry);
    data.insert(u"specialists"_s, specialists);
    data.insert(u"seller"_s, seller);
    data.insert(u"zatca"_s, _zatca);
    return data;
}

// Compares key by key: if only the seller changed, the part holds the one row "seller". The
// returned function owns its rows, so later changes here do not reach it.
CatalogDb::Part BusinessProfile::pending()
{
    const QJsonObject now = _data();
    CatalogDb::Rows rows{CatalogDb::Table::business, false, {}};
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (_written.value(it.key()) != it.value())
            rows.rows.append({it.key(), jsonText(it.value())});
    _written = now;
    return [rows = std::move(rows)] { return QList<CatalogDb::Rows>{rows}; };
}

void BusinessProfile::unwritten()
{
    // Every key is written again with the next change.
    _written = QJsonObject();
}
