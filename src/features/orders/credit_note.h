#pragma once
// The printed credit note of a return, built from the server's answer to create_return and, when it came,
// the answer of the credit note's issuing.
#include "printing/receipt_doc.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// `issued` is the issuing answer (empty when the call failed or timed out); `now` is the time of printing.
ReceiptDoc creditNoteDoc(const QJsonObject &reply, const QJsonObject &issued, const QString &reason, const QDateTime &now);
