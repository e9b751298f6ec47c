/*
 * Loads what the e-invoicing page shows for one branch, in two stages. Two server calls start
 * together and are awaited in turn, giving the status and the optional seller profile. The
 * documents are requested only once that status reads as active, so otherwise their list stays
 * empty.
 */
#include "features/zatca/zatca_data.h"

#include "core/api.h"
#include "core/filter_id.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

bool ZatcaData::active() const
{
    return status.value("status"_L1) == QJsonValue(u"active"_s);
}

QCoro::Task<ZatcaData> ZatcaData::load(Api &api, QString branchId)
{
    // The id becomes part of the filter text "eq." + branchId below, so an unfit one is refused
    // before any request starts.
    if (!isFilterId(branchId))
        throw std::invalid_argument("branch id unfit for a filter");
    QCoro::Task<QJsonValue> status = api.rpc(u"zatca_branch_status"_s, QJsonObject{{u"p_branch"_s, branchId}});
    QCoro::Task<QJsonValue> profile =
        api.callFunction(u"zatca-einvoice"_s, QJsonObject{{u"action"_s, u"status"_s}, {u"branch_id"_s, branchId}});
    // Both calls are under way; a failure of either fails the load (the other's answer is dropped).
    std::exception_ptr failure;
    QJsonValue statusReply, profileReply;
    try {
        statusReply = co_await status;
    } catch (...) {
        failure = std::current_exception();
    }
    // The second call is awaited even after the first has failed; when both fail, the first
    // failure is the one rethrown.
    try {
        profileReply = co_await profile;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);

    ZatcaData d;
    d.status = objectOf(statusReply);
    const QJsonValue config = objectOf(profileReply).value("config"_L1);
    if (config.isObject())
        d.config = config.toObject();
    if (d.active()) {
        Api::SelectOptions o;
        o.columns = u"id,invoice_number,invoice_type,invoice_counter,zatca_status,zatca_errors,zatca_warnings,total,"
                    "created_at,order_id,credit_note_id,doc_kind"_s;
        o.filters = {{u"branch_id"_s, u"eq."_s + branchId}};
        o.order = u"invoice_counter.desc.nullslast"_s;
        o.limit = 40;
        d.invoices = co_await api.select(u"zatca_invoices"_s, o);
    }
    co_return d;
}
