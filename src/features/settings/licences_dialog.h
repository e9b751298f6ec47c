#pragma once
#include <QCoroTask>

class QWidget;

namespace ui {
class ModalDialog;
}

namespace settings {
// The open-source components inside the program and their licence texts, built but not shown.
ui::ModalDialog *makeLicencesDialog(QWidget *context);
// Shows it until it is closed.
QCoro::Task<> showLicences(QWidget *context);
} // namespace settings
