#pragma once
#include <QJsonObject>
#include <QString>
#include <functional>

#include "ui/card.h"

namespace ui {
class StatusChip;
}

namespace shift_ui {
// A label taking the free width and its value in bold at the end.
QWidget *kv(const QString &label, const QString &value, QWidget *parent);
// The verdict of a difference: "مطابق" green, a surplus amber, a shortage red.
ui::StatusChip *diffChip(double difference, QWidget *parent);
} // namespace shift_ui

// A shift's report as the server computed it: sales by method, the cash reconciliation and the counted
// differences, with a print action. Bordered green when the cash matched, red otherwise.
class ShiftReportCard : public ui::Card {
    Q_OBJECT
public:
    ShiftReportCard(QJsonObject report, std::function<void()> onPrint, QWidget *parent = nullptr);

    const QJsonObject &report() const { return _report; }

private:
    QJsonObject _report;
};
