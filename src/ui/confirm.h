#pragma once
#include <QString>
#include <QCoroTask>

class QWidget;

namespace ui {
class ModalDialog;
// The cancel-or-confirm dialog, built but not shown (tests look into it).
ModalDialog *makeConfirmDialog(QWidget *context, const QString &title, const QString &message,
                               const QString &confirmLabel, bool danger);
} // namespace ui

// Asks a yes-or-no question: "إلغاء" gives false, the confirm button true; dismissing gives false.
// With danger the confirm button is red.
QCoro::Task<bool> confirm(QWidget *context, QString title, QString message, QString confirmLabel,
                          bool danger = false);
