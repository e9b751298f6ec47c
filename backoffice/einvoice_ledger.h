#pragma once
// The simulated tax authority's reporting and clearance, and the one row per document it keeps in
// zatca_invoices. No real authority is contacted: a linked branch's simplified documents are "reported"
// and its business (B2B) documents "cleared", unless a test has made the authority unreachable, in which
// case the document is kept as "error" with the reason and can be sent again.
#include <QJsonArray>
#include <QString>
#include <optional>

class Db;

// One invoice or credit note handed to the authority.
struct EinvoiceDoc {
    enum class Kind { invoice, credit };
    Kind kind = Kind::invoice;
    QString id;     // the order's id, or the credit note's
    QString number; // its printed number
    bool b2b = false;
    double total = 0;
    std::optional<QString> branch;
    std::optional<QString> orderId; // for a credit note: the invoice it returns from
};

struct EinvoiceOutcome {
    QString status; // "reported", "cleared" or "error"
    qint64 counter = 0;
    QJsonArray errors;
    QJsonArray warnings;
};

// Sends the document and writes its zatca_invoices row: the first send gives it the branch's next counter,
// a later send (after an error) updates the same row. Runs inside the caller's transaction.
EinvoiceOutcome reportEinvoice(Db &db, const QString &tenant, const EinvoiceDoc &doc);

// Whether the simulated authority answers (tests switch it off through /__test/authority).
bool authorityReachable();
