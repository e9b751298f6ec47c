#pragma once
#include "ui/card.h"

#include <QJsonObject>
#include <QStringList>
#include <functional>

class QPushButton;

// One document the server sent to the authority: counter, number and status chip; kind, total and time;
// a re-send button for a document kept as "error" or "signed"; the correction hint of a rejected one; and
// its messages in a collapsed section.
class ZatcaDocCard : public ui::Card {
    Q_OBJECT
public:
    ZatcaDocCard(QJsonObject row, std::function<void()> resend, QWidget *parent = nullptr);

    // The row's errors, then its warnings, one text each.
    static QStringList messagesOf(const QJsonObject &row);
    // "#12" and the second line ("فاتورة • 23.00 ⃁ • 2026-12-15  10:00").
    static QString counterText(const QJsonObject &row);
    static QString detailText(const QJsonObject &row);
    static bool canResend(const QJsonObject &row);

    const QJsonObject &row() const { return _row; }
    // None unless the document can be sent again.
    QPushButton *resendButton() const { return _resend; }
    // Shows "..." on this row's button while it is re-sent; every button is disabled while any action runs.
    void setBusy(const QString &busy);

private:
    QJsonObject _row;
    QPushButton *_resend = nullptr;
};
