#include "ui/print_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace ui {

QCoro::Task<bool> choosePrinter(QPrinter &printer, QWidget *context)
{
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, context ? context->window() : QApplication::activeWindow());
    // Under the application's style (wider padding, bold text) Qt's dialog gives some of its buttons less
    // width than they ask, cutting texts such as "Properties": each button keeps at least what it asks.
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        button->ensurePolished();
        button->setMinimumWidth(button->sizeHint().width());
    }
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace ui
