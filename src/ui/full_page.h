#pragma once
#include <QDialog>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ui {

// A page pushed above everything else in the window (the home shell included): a title bar with a back
// button, then a scrolling body. It is a dialog drawn inside the window, so ui::showModal waits for it, the
// back button and Escape close it (Rejected), and a lock dismisses it with every other dialog.
class FullPage : public QDialog {
    Q_OBJECT
public:
    FullPage(QWidget *context, const QString &title, int maxBodyWidth = 720);

    // Content goes here, top to bottom, inside the scrolling area.
    QVBoxLayout *body() const { return _body; }
    QString title() const;
    QScrollArea *scroll() const { return _scroll; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void _cover();

    QLabel *_title;
    QToolButton *_back;
    QScrollArea *_scroll;
    QVBoxLayout *_body;
};

} // namespace ui
