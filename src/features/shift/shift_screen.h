#pragma once
#include "data/cash_move.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class AppServices;
class LabeledField;
class QLabel;
class QShowEvent;
class QVBoxLayout;
namespace ui {
class RebuildGate;
class BusyButton;
}
#include "features/shift/shift_report_card.h"
namespace ui {
class Card;
}

// The cash drawer of this terminal: open a shift with the float, put cash in or take it out, close by
// counting the drawer (after the upload queue is empty) and print the server's report; the terminal's
// last closed shifts open their reports.
class ShiftScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShiftScreen(AppServices &services, QWidget *parent = nullptr);

    LabeledField *openingField() const { return _opening; }
    ui::BusyButton *openButton() const { return _openButton; }
    ui::BusyButton *closeButton() const { return _closeButton; }
    ShiftReportCard *reportCard() const { return _reportCard; }
    bool recentLoading() const { return _recentLoading; }

    QCoro::Task<> open();
    QCoro::Task<> cashMove(CashDirection direction);
    QCoro::Task<> close();
    QCoro::Task<> print();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void _update();
    void _reloadRecent();
    void _showReport(std::optional<QJsonObject> report);
    QCoro::Task<> _loadRecent();
    void _showRecent(const QList<QJsonObject> &rows);
    QCoro::Task<> _openReport(QString id);

    AppServices &_services;
    bool _busy = false;
    std::pair<QString, QString> _closeRequest; // shift id, request id of its close
    std::pair<QString, QString> _moveRequest;  // the cash move last tried and not booked, its request id
    std::optional<QJsonObject> _report;
    int _reload = 0;
    bool _recentLoading = false;

    QVBoxLayout *_reportBox;
    QPointer<ShiftReportCard> _reportCard;
    ui::Card *_openCard;
    LabeledField *_opening;
    ui::BusyButton *_openButton;
    ui::Card *_shiftCard;
    QVBoxLayout *_shiftRows;
    ui::BusyButton *_closeButton;
    QVBoxLayout *_recentBox;
    ui::RebuildGate *_gate = nullptr;
};
