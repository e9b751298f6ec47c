#pragma once
#include <QList>
#include <QString>
#include <QWidget>

class QToolButton;
class SyncStatus;

namespace ui {

class Spinner;

// The title bar of a section screen: the title, the caller's actions, then the sync-now button, which
// spins and waits while the catalogue syncs or the upload queue is flushed.
class SectionAppBar : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QString title;
        QList<QWidget *> actions;
        QWidget *bottom = nullptr; // a tab bar under the title
    };
    SectionAppBar(SyncStatus &sync, Args args, QWidget *parent = nullptr);

    QString title() const { return _title; }
    QToolButton *syncButton() const { return _sync; }
    bool syncing() const;

private:
    void _update();

    SyncStatus &_status;
    QString _title;
    QToolButton *_sync;
    Spinner *_spinner;
};

} // namespace ui
