#pragma once
// The prompts the home shell opens one after the other on a first unlock (the branch, when there is a
// choice, then the notifications), dismissed until the last of them has come, however slowly a busy
// machine brings it: an open prompt takes every click and key of the window.
#include "app/app_services.h"
#include "services/alerts_service.h"
#include "support/run_task.h"
#include "ui/modal_dialog.h"

#include <QCoreApplication>
#include <QWidget>

namespace testing_support {

inline void dismissFirstRunPrompts(QWidget &window, AppServices &services)
{
    // The notification prompt comes last, unless notifications were asked about before.
    bool last = services.alerts().asked();
    for (;;) {
        ui::ModalDialog *open = nullptr;
        waitUntil([&] { return (open = ui::ModalDialog::topOf(&window)) != nullptr; }, last ? 1500 : 10000);
        if (!open)
            return;
        last = last || open->objectName() == QLatin1String("notifyPrompt");
        ui::dismissAllDialogs();
        QCoreApplication::processEvents();
    }
}

} // namespace testing_support
