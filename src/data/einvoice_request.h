#pragma once
// What the e-invoicing server function is asked to sign and send to the authority.
#include <QJsonObject>
#include <QJsonValue>

enum class EinvoiceDoc { invoice, credit };

// The parameters that issue one document (an invoice or a credit note) by its id.
QJsonObject einvoiceIssueParams(EinvoiceDoc doc, const QJsonValue &id);
