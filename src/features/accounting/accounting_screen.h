#pragma once
#include "features/accounting/period.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class AppServices;
class QComboBox;
class QStackedWidget;
class QTabBar;
class ReportView;

// The accounting section: the VAT return, income statement and trial balance of a chosen period, one per
// tab, each kept from its last load and shown from the stored copy when the server cannot be reached.
class AccountingScreen : public QWidget {
    Q_OBJECT
public:
    explicit AccountingScreen(AppServices &services, QWidget *parent = nullptr);

    const QList<Period> &periods() const { return _periods; }
    const Period &period() const { return _p; }
    // Chooses the period; each report view whose key, start or end differs is made anew.
    void setPeriod(const Period &p);
    QTabBar *tabs() const { return _tabs; }
    QComboBox *periodBox() const { return _box; }
    ReportView *report(int tab) const;

    // The date-range picker for a custom period.
    QCoro::Task<> custom();

private:
    void _rebuild();

    AppServices &_services;
    QList<Period> _periods;
    Period _p;
    QTabBar *_tabs;
    QComboBox *_box;
    QStackedWidget *_pages;
    QList<ReportView *> _views;
};
