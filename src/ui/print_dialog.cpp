#include "ui/print_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace ui {

QCoro::Task<bool> choosePrinter(QPrinter &printer, QWidget *context)
{
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, context ? context->window() : QApplication::activeWindow());
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace ui
