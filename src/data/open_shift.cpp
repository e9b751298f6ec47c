/*
 * Looks each field up in the held map at the moment it is asked for, so a getter follows whatever
 * the map holds then.
 */
#include "data/open_shift.h"

#include "core/api.h"
#include "data/record_fields.h"

using namespace Qt::StringLiterals;

QString OpenShift::id() const { return textOf(json.value(u"id"_s)); }
int64_t OpenShift::orders() const { return intOf(json.value(u"orders"_s)); }
double OpenShift::openingCash() const { return numberOf(json.value(u"opening_cash"_s)); }
std::optional<QDateTime> OpenShift::startTime() const { return instantOf(json.value(u"start_time"_s)); }
std::optional<QString> OpenShift::openedBy() const { return textOrNone(json.value(u"opened_by"_s)); }
