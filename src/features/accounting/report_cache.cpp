/*
 * Tries the server first, stores a good answer and returns it; only an unreachable server leads to
 * the stored copy.
 */
#include "features/accounting/report_cache.h"

#include "core/api.h"
#include "core/store.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

QCoro::Task<QJsonObject> cachedReport(LocalStore &store, QString key, std::function<QCoro::Task<QJsonValue>()> load)
{
    const QString docKey = u"acc_"_s + key;
    // Kept beyond the handler, so that without a stored copy the caller gets the original failure.
    std::exception_ptr unreachable;
    try {
        const QJsonValue answer = co_await load();
        // Anything but an object is no report: stored, it would stand for the period as all zeros.
        if (!answer.isObject())
            throw std::runtime_error("ردّ غير مفهوم من السيرفر لهذا التقرير — أعد المحاولة");
        const QJsonObject map = answer.toObject();
        const bool stored = co_await store.write(docKey, map);
        if (!stored)
            throw std::runtime_error("تعذر حفظ نسخة التقرير على الجهاز — أعد المحاولة");
        co_return map;
    } catch (const ApiException &e) {
        // Status 0 stands for no answer. Other statuses, such as 400 or 500, must not be hidden
        // behind old figures.
        if (e.status != 0 && e.status != 502 && e.status != 503 && e.status != 504)
            throw;
        unreachable = std::current_exception();
    }
    auto copy = store.readMap(docKey);
    if (!copy)
        std::rethrow_exception(unreachable);
    QJsonObject marked = *copy;
    // Only the returned map is marked; the stored copy stays as written.
    marked.insert(u"_offline"_s, true);
    co_return marked;
}
