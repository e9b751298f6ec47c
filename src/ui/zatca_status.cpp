/*
 * Turns a stored status into display text and a colour, both through the shared e-invoice status
 * lookup, so the screens agree.
 */
#include "ui/zatca_status.h"

#include "data/einvoice_status.h"
#include "ui/theme.h"

using namespace Qt::StringLiterals;

namespace ui {

QString zatcaStatusLabel(const std::optional<QString> &status)
{
    if (!status)
        return u"—"_s;
    return einvoiceStatusLabel(status).value_or(*status);
}

QColor zatcaColor(const std::optional<QString> &status)
{
    // A missing or unknown status counts as pending and so ends up blue. With no default case,
    // compiler switch warnings can point out an enum value added later.
    switch (einvoiceStatusOf(status).value_or(EinvoiceStatus::pending)) {
    case EinvoiceStatus::reported:
    case EinvoiceStatus::cleared:
        return tone::green;
    case EinvoiceStatus::reportedWarnings:
    case EinvoiceStatus::clearedWarnings:
        return tone::teal;
    case EinvoiceStatus::rejected:
    case EinvoiceStatus::failed:
        return tone::red;
    case EinvoiceStatus::error:
    case EinvoiceStatus::queued:
        return tone::amber;
    case EinvoiceStatus::pending:
    case EinvoiceStatus::signedUnsent:
    case EinvoiceStatus::notOnboarded:
        break;
    }
    return tone::blue;
}

} // namespace ui
