#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class AppServices;
class LocalStore;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
namespace ui {
class ChoiceRow;
class RebuildGate;
}

// The dashboard section: a greeting, the figures of the chosen range from the server (the last stored
// copy when it cannot be had, this device's own sales for today without either), the status pills, the
// three first alerts, payments, best sellers and, for one day, sales per hour.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(AppServices &services, QWidget *parent = nullptr);

    // A range's stored copy: the figures exactly as the server gave them and when they were fetched.
    struct Copy {
        QJsonObject figures;
        QDateTime fetchedAt;
    };
    static QString storeKey(const QString &range) { return QStringLiteral("dash_") + range; }
    // None when missing, unreadable or without a readable fetch time (such a copy cannot be dated).
    static std::optional<Copy> readCopy(const LocalStore &store, const QString &range);
    static QJsonObject copyDocument(const QJsonObject &figures, const QDateTime &fetchedAt);
    // The note over a copy fetched on an earlier business day than now's.
    static QString earlierCopyNote(const QDateTime &fetchedAt, bool offline);

    QString range() const { return _range; }
    const std::optional<QJsonObject> &data() const { return _data; }
    bool loading() const { return _loads > 0; }
    const std::optional<QString> &error() const { return _error; }
    // When the figures shown are a stored copy: when it was fetched.
    // The figures shown are a stored copy from an earlier business day.
    bool showsEarlierCopy() const;

    void setRange(const QString &range);
    QCoro::Task<> load();
    // F5: a sync, then a load.
    QCoro::Task<> refresh();

    QToolButton *refreshButton() const { return _refresh; }
    ui::ChoiceRow *rangeRow() const { return _rangeRow; }

protected:
    void showEvent(QShowEvent *e) override;
    // The page follows the width its scroll area shows, which that area takes only after the screen's own
    // resize: the page is built again when that width crosses one of the page's steps.
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _loadIfEmpty();
    void _rebuild();
    QWidget *_page();
    // The pieces of the page, top to bottom; each adds its rows to `col` of `page`.
    void _addHeading(QVBoxLayout *col, QWidget *page);
    void _addRangeRow(QVBoxLayout *col, QWidget *page);
    void _addOfflineNote(QVBoxLayout *col, QWidget *page);
    void _addAlerts(QVBoxLayout *col, QWidget *page);
    // The sales by hour (for one day), the payments and the best sellers (side by side from kWideCards).
    void _addCharts(QVBoxLayout *col, QWidget *page, const QJsonObject &m, int width);
    int _availableWidth() const;

    AppServices &_services;
    QString _range = QStringLiteral("today");
    std::optional<QJsonObject> _data;
    std::optional<QDateTime> _copyAt;
    int _loads = 0;
    std::optional<QString> _error;
    QToolButton *_refresh;
    ui::ChoiceRow *_rangeRow = nullptr;
    QScrollArea *_scroll;
    ui::RebuildGate *_gate;
    int _builtWidth = -1;
};
