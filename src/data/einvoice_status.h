#pragma once
// Where a sale's or a credit note's e-invoice stands, as the server (or, before the upload, the till)
// stores it under "zatca_status".
#include "core/word_table.h"

#include <QString>
#include <optional>

enum class EinvoiceStatus {
    pending, signedUnsent, reported, reportedWarnings, cleared, clearedWarnings, rejected, error, queued, failed,
    notOnboarded
};

// In the order the status filters list them.
inline constexpr WordRow<EinvoiceStatus> einvoiceStatuses[] = {
    {EinvoiceStatus::pending, u"pending", u"بانتظار التوقيع"},
    {EinvoiceStatus::signedUnsent, u"signed", u"موقّعة — بانتظار الإرسال"},
    {EinvoiceStatus::reported, u"reported", u"مُبلّغة للهيئة"},
    {EinvoiceStatus::reportedWarnings, u"reported_warnings", u"مُبلّغة (ملاحظات)"},
    {EinvoiceStatus::cleared, u"cleared", u"معتمدة"},
    {EinvoiceStatus::clearedWarnings, u"cleared_warnings", u"معتمدة (ملاحظات)"},
    {EinvoiceStatus::rejected, u"rejected", u"مرفوضة"},
    {EinvoiceStatus::error, u"error", u"تعذر الإرسال — يعاد تلقائياً"},
    {EinvoiceStatus::queued, u"queued", u"محفوظة بالجهاز — ترتفع عند الاتصال"},
    {EinvoiceStatus::failed, u"failed", u"فشل الرفع — راجعها"},
    {EinvoiceStatus::notOnboarded, u"not_onboarded", u"الفرع غير مربوط بالهيئة — اربطه من شاشة الفوترة الإلكترونية"},
};

inline QString einvoiceStatusWord(EinvoiceStatus s) { return wordOf(einvoiceStatuses, s); }

// None for a missing word and for one the table does not hold.
inline std::optional<EinvoiceStatus> einvoiceStatusOf(const std::optional<QString> &word)
{
    return word ? keyOf(einvoiceStatuses, *word) : std::nullopt;
}

// The label of a stored word; none when the word is missing or unknown.
inline std::optional<QString> einvoiceStatusLabel(const std::optional<QString> &word)
{
    const std::optional<EinvoiceStatus> s = einvoiceStatusOf(word);
    return s ? labelOf(einvoiceStatuses, *s) : std::nullopt;
}

// Settled by the authority: reported or cleared, with or without warnings. Such an invoice is not sent again.
inline bool isSettled(EinvoiceStatus s)
{
    return s == EinvoiceStatus::reported || s == EinvoiceStatus::reportedWarnings || s == EinvoiceStatus::cleared ||
           s == EinvoiceStatus::clearedWarnings;
}
