/*
 * Asks which branch this device belongs to and passes the choice on. makeBranchDialog() builds the
 * dialog, and chooseBranchDialog() shows it, waits and reads the answer from the "branchId"
 * property, the only link between the two.
 */
#include "features/auth/branch_dialog.h"

#include "app/app_services.h"
#include "ui/theme.h"
#include "services/business_profile.h"
#include "ui/modal_dialog.h"
#include "ui/text.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace auth {

ui::ModalDialog *makeBranchDialog(QWidget *context, const QList<Branch> &branches)
{
    auto *d = new ui::ModalDialog(context, ui::ModalDialog::Placement::center, 380);
    d->setObjectName(u"branchDialog"_s);
    auto *title = ui::label(u"اختر فرع هذا الجهاز"_s, textRole::titleLarge, d->surface());
    d->body()->addWidget(title);
    const Theme &t = currentTheme();
    for (const Branch &b : branches) {
        auto *option = new QPushButton(b.name, d->surface());
        option->setObjectName(u"branchOption"_s);
        option->setProperty("variant", u"text"_s);
        // The style mirrors a button's text alignment in a right-to-left layout: "left" is the reading start.
        option->setStyleSheet(u"QPushButton { color: %1; text-align: left; font-weight: 600; "
                                             "min-height: 44px; }"_s
                                  .arg(t.colors.onSurface.name()));
        QObject::connect(option, &QPushButton::clicked, d, [d, id = b.id] {
            // The property is set before accept(), because accepting ends the wait and the id is
            // read next.
            d->setProperty("branchId", id);
            d->accept();
        });
        d->body()->addWidget(option);
    }
    return d;
}

} // namespace auth

QCoro::Task<> chooseBranchDialog(QWidget *context, AppServices &services)
{
    // The dialog can be destroyed with its parent during the wait. The pointer is then null, the
    // id stays empty and no branch is chosen.
    QPointer<ui::ModalDialog> d = auth::makeBranchDialog(context, services.business().branches());
    const int result = co_await ui::showModal(d);
    const QString id = d ? d->property("branchId").toString() : QString();
    // Runs after the id is copied out; a dialog that was dismissed is disposed of here too.
    if (d)
        d->deleteLater();
    if (result != QDialog::Accepted || id.isEmpty())
        co_return;
    co_await services.chooseBranch(id);
}
