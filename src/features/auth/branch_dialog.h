#pragma once
#include "data/branch.h"

#include <QList>
#include <QCoroTask>

class AppServices;
class QWidget;

namespace ui {
class ModalDialog;
}

namespace auth {
// The choice itself: one option per branch, in order; choosing closes it Accepted with the branch's id in
// the dialog's "branchId" property.
ui::ModalDialog *makeBranchDialog(QWidget *context, const QList<Branch> &branches);
} // namespace auth

// Binds this device to one branch of the business: dismissing changes nothing; a choice goes to
// AppServices::chooseBranch, whose failure reaches the caller.
QCoro::Task<> chooseBranchDialog(QWidget *context, AppServices &services);
