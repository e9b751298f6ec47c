#pragma once
#include "features/accounting/report_view.h"

class QPushButton;

// The VAT return of a period: the tiles, the twelve lines of the form, the notes and the printed copy.
class VatReturnView : public ReportView {
    Q_OBJECT
public:
    VatReturnView(AppServices &services, Period period, QWidget *parent = nullptr);

    // The 12-month-rule note, empty when no invoice was reversed or recovered.
    static QString adjustmentsNote(const QJsonObject &m);
    // The out-of-scope note, empty unless such sales were above 0.
    static QString outOfScopeNote(const QJsonObject &m);

protected:
    QWidget *page(const QJsonObject &data) override;
};
