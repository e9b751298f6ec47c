#pragma once
#include <QWidget>
#include <QCoroTask>

class AppServices;
class QToolButton;
class QVBoxLayout;
namespace ui {
class RebuildGate;
class Spinner;
}

// What needs attention, grouped by urgency (critical, then warning, then the rest), each alert leading to
// the section where it is dealt with.
class AlertsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AlertsScreen(AppServices &services, QWidget *parent = nullptr);

    bool refreshing() const { return _refreshing; }
    QToolButton *refreshButton() const { return _refresh; }
    // The group label of a severity.
    static QString groupLabel(const QString &severity);

    QCoro::Task<> refresh();

private:
    void _rebuild();
    void _showRefreshing();

    AppServices &_services;
    bool _refreshing = false;
    QToolButton *_refresh;
    QToolButton *_settings;
    ui::Spinner *_spinner;
    QVBoxLayout *_list;
    ui::RebuildGate *_gate;
};
