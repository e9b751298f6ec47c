#pragma once
#include <QCoroTask>

class QWidget;

namespace ui {
class ModalDialog;
}

namespace shell {
// The first-run question whether to turn on the important notifications: "تفعيل" Accepted, "لاحقاً" or
// dismissal Rejected.
ui::ModalDialog *makeNotifyPrompt(QWidget *context);
// true when the operator chose "تفعيل".
QCoro::Task<bool> askNotifications(QWidget *context);
} // namespace shell
