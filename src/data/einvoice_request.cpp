/*
 * Builds the issue request; the id goes in as the JSON value received, without conversion.
 */
#include "data/einvoice_request.h"

using namespace Qt::StringLiterals;

QJsonObject einvoiceIssueParams(EinvoiceDoc doc, const QJsonValue &id)
{
    return QJsonObject{{u"action"_s, u"issue"_s},
                       {u"kind"_s, doc == EinvoiceDoc::credit ? u"credit"_s : u"invoice"_s},
                       {u"id"_s, id}};
}
