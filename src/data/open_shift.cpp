#include "data/open_shift.h"

#include "core/api.h"
#include "data/record_fields.h"

QString OpenShift::id() const { return textOf(json.value(QStringLiteral("id"))); }
int64_t OpenShift::orders() const { return toI(json.value(QStringLiteral("orders"))); }
double OpenShift::openingCash() const { return toD(json.value(QStringLiteral("opening_cash"))); }
std::optional<QDateTime> OpenShift::startTime() const { return instantOf(json.value(QStringLiteral("start_time"))); }
std::optional<QString> OpenShift::openedBy() const { return toS(json.value(QStringLiteral("opened_by"))); }
