#pragma once
#include "core/layer_export.h"

#include <QApplication>

namespace ui {

// The program's application object. An exception that a handler lets escape would leave the event loop
// and end the program (and with a bad stored record, every later start too): it is caught where the
// event is delivered, logged, and shown to the operator as an error in the window in front.
class TARVO_UI_EXPORT GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ui
