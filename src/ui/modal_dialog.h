#pragma once
#include "ui/scan_reader.h"

#include <QDialog>
#include <QCoroTask>
#include <QPointer>

class QFrame;
class QVBoxLayout;

namespace ui {

// A modal dialog or bottom sheet drawn inside the window over a dimmed barrier, rather than as a window
// of its own: a click on the barrier or Escape dismisses it (Rejected). Content goes into body().
// Show it with ui::showModal and never with exec().
//
// Being a child widget, it does not get the toolkit's window modality, so it holds the window itself:
// while it is the top dialog of its window, focus, keys, shortcuts and clicks stay inside it (Tab cycles
// through its own controls), and the Enter that ends a barcode scanner's burst never confirms it. When it
// closes, the focus goes back to where it was before it opened.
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

    // The dialog shown on top in the window of `w` (the one opened last), or none.
    static ModalDialog *topOf(const QWidget *w);

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    friend class DialogGuard;
    void _cover();
    // Moves the focus to `preferred` when it is one of this dialog's controls, else to its default button or
    // the first of them (or the dialog itself). On opening the reason is a popup's, so the control behind
    // keeps its state (a field does not count as left).
    void _focusInside(QWidget *preferred = nullptr, Qt::FocusReason reason = Qt::PopupFocusReason);
    QList<QWidget *> _tabChain() const;

    Placement _placement;
    QFrame *_surface;
    QVBoxLayout *_body;
    bool _barrierDismissible = true;
    QPointer<QWidget> _focusBefore;
    ScanReader _scanner;
};

// Opens the dialog (window-modal, never a nested loop) and waits for it to finish; the result code, or
// Rejected when the dialog was destroyed unanswered. The caller deletes the dialog (deleteLater) after.
QCoro::Task<int> showModal(QDialog *dialog);

// Every dialog and sheet open in the process, finished as dismissed: used when the session locks so that
// nothing above the lock screen stays usable.
void dismissAllDialogs();

} // namespace ui
