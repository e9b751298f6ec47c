#pragma once
#include "features/accounting/report_view.h"

// The income statement of a period, shown as the server computed it.
class IncomeView : public ReportView {
    Q_OBJECT
public:
    IncomeView(AppServices &services, Period period, QWidget *parent = nullptr);

protected:
    QWidget *page(const QJsonObject &data) override;
};
