#pragma once
#include <QString>

class QPushButton;

namespace ui {

class ModalDialog;

// The closing row of a dialog or sheet, added at the end of its body: at the end of the line a text button
// that rejects the dialog, then the main button, which accepts it unless the caller connects it itself.
struct DialogButtonsArgs {
    QString ok;           // the main button's label
    QString cancel;       // empty: "إلغاء"
    QString okName;       // object names, for tests
    QString cancelName;
    bool danger = false;   // a red main button
    bool okAccepts = true; // false: the caller connects the main button (to check or work first)
};

struct DialogButtons {
    QPushButton *cancel;
    QPushButton *ok;
};

DialogButtons addDialogButtons(ModalDialog *dialog, const DialogButtonsArgs &args);

} // namespace ui
