#pragma once
#include <QString>
#include <QCoroTask>
#include <optional>

class QWidget;

namespace ui {
class ModalDialog;
}

// A quantity as typed: a whole number (a sign allowed, blanks around it ignored), or none for empty text,
// decimals and letters.
std::optional<int> readWholeQty(const QString &text);

// The quantity dialog, built but not shown (tests look into it): the title (at most two lines), the field
// "الكمية" holding 1, "إلغاء" and "إضافة".
ui::ModalDialog *makeQtyDialog(QWidget *context, const QString &title);

// Asks for a quantity: the whole number typed, or none when cancelled or not a whole number.
QCoro::Task<std::optional<int>> askQty(QWidget *context, QString title);
