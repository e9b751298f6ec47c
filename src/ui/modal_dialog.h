#pragma once
#include <QDialog>
#include <QCoroTask>

class QFrame;
class QVBoxLayout;

namespace ui {

// A modal dialog or bottom sheet drawn inside the window over a dimmed barrier, rather than as a window
// of its own: a click on the barrier or Escape dismisses it (Rejected). Content goes into body().
// Show it with ui::showModal and never with exec().
class ModalDialog : public QDialog {
    Q_OBJECT
public:
    enum class Placement { center, bottom };

    // `context` is any widget of the window that the dialog covers.
    explicit ModalDialog(QWidget *context, Placement placement = Placement::center, int maxWidth = 440);

    QVBoxLayout *body() const { return _body; }
    QFrame *surface() const { return _surface; }
    Placement placement() const { return _placement; }
    void setBarrierDismissible(bool on) { _barrierDismissible = on; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void _cover();

    Placement _placement;
    QFrame *_surface;
    QVBoxLayout *_body;
    bool _barrierDismissible = true;
};

// Opens the dialog (window-modal, never a nested loop) and waits for it to finish; the result code, or
// Rejected when the dialog was destroyed unanswered. The caller deletes the dialog (deleteLater) after.
QCoro::Task<int> showModal(QDialog *dialog);

// Every dialog and sheet open in the process, finished as dismissed: used when the session locks so that
// nothing above the lock screen stays usable.
void dismissAllDialogs();

} // namespace ui
