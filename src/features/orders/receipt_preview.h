#pragma once
#include "printing/receipt_doc.h"

#include <QByteArray>
#include <QPixmap>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class AppServices;
class QLabel;
class QPushButton;
class QScrollArea;
namespace ui {
class BusyButton;
class Spinner;
}

namespace ui {
class ModalDialog;
}

// One receipt as the receipt printer would print it, with printing on demand (whatever the automatic
// setting says) and sharing as a PDF. Rendered once per opening.
class ReceiptPreview : public QWidget {
    Q_OBJECT
public:
    ReceiptPreview(AppServices &services, ReceiptDoc doc, QWidget *parent = nullptr);

    const ReceiptDoc &doc() const { return _doc; }
    const std::optional<QByteArray> &png() const { return _png; }
    bool printing() const { return _printing; }
    QPushButton *shareButton() const { return _share; }
    ui::BusyButton *printButton() const { return _print; }
    QPushButton *closeButton() const { return _close; }

signals:
    void closeRequested();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QCoro::Task<> _render();
    QCoro::Task<> _printNow();
    QCoro::Task<> _shareNow();
    void _showPicture();
    void _fitPicture();

    AppServices &_services;
    ReceiptDoc _doc;
    std::optional<QByteArray> _png;
    QPixmap _full;
    bool _printing = false;
    bool _rendering = false;
    QScrollArea *_area;
    ui::Spinner *_spinner;
    QLabel *_picture;
    QPushButton *_share;
    ui::BusyButton *_print;
    QPushButton *_close;
};

// The preview dialog of `doc` over the window of `context`; completes when it closes. A click outside closes it.
ui::ModalDialog *makeReceiptPreview(QWidget *context, AppServices &services, ReceiptDoc doc);
QCoro::Task<> showReceiptPreview(QWidget *context, ReceiptDoc doc);
