#pragma once
#include "features/accounting/report_view.h"

// The trial balance of a period, account by account, with whether it balances.
class TrialView : public ReportView {
    Q_OBJECT
public:
    TrialView(AppServices &services, Period period, QWidget *parent = nullptr);

    // |debit - credit| < 0.01.
    static bool balanced(double debit, double credit);

protected:
    QWidget *page(const QJsonObject &data) override;
};
