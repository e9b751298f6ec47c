#include "ui/print_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace ui {

QCoro::Task<bool> choosePrinter(QPrinter &printer, QWidget *context)
{
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, context ? context->window() : QApplication::activeWindow());
    // Under the application's style (wider padding, bold text) Qt's dialog gives some of its buttons less
    // width than they ask, cutting texts such as "Properties": each button keeps at least what it asks.
    // The toolkit's translation words Cancel as "ألغِ", which reads as a cut-off "إلغاء": the program's word.
    if (auto *box = dialog->findChild<QDialogButtonBox *>())
        if (QPushButton *cancel = box->button(QDialogButtonBox::Cancel))
            cancel->setText(u"إلغاء"_s);
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        button->ensurePolished();
        button->setMinimumWidth(button->sizeHint().width());
    }
    // The toolkit's translated labels carry their keyboard marks ("&"), which a label with no field to
    // jump to shows as they are: such a label reads without them.
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->buddy() || label->textFormat() == Qt::RichText || !label->text().contains(u'&'))
            continue;
        QString text = label->text();
        text.replace(u"&&"_s, QString(QChar(0xE000)));
        text.remove(u'&');
        text.replace(QChar(0xE000), u'&');
        label->setText(text);
    }
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace ui
