/*
 * Builds a dialog with the licence texts of the bundled components, read from the program's
 * resources, and shows it until it is closed. makeLicencesDialog() only builds, so its caller must
 * show and delete the dialog; showLicences() does both.
 */
#include "features/settings/licences_dialog.h"

#include "ui/modal_dialog.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace settings {
namespace {

// A resource that can't be opened gives an empty string, so its heading still appears, with
// nothing under it.
QString resourceText(const char *path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

ui::ModalDialog *makeLicencesDialog(QWidget *context)
{
    auto *d = new ui::ModalDialog(context, ui::ModalDialog::Placement::center, 640);
    d->setObjectName(u"licencesDialog"_s);
    d->body()->addWidget(ui::label(u"التراخيص"_s, textRole::titleLarge, d->surface()));
    // qVersion() is the version of the Qt library running now, which can differ from the one the
    // program was built with.
    QString all = u"Qt %1 — GNU LGPL v3\nQCoro, QtKeychain, qrcodegen — MIT / BSD\n\n"_s.arg(QString::fromLatin1(qVersion()));
    all += u"Cairo\n"_s + resourceText(":/assets/fonts/Cairo-OFL.txt") + u"\n\n"_s;
    all += u"Saudi Riyal\n"_s + resourceText(":/assets/fonts/SaudiRiyal-OFL.txt") + u"\n\n"_s;
    all += u"Material Icons\n"_s + resourceText(":/assets/fonts/MaterialIcons-LICENSE.txt");
    auto *text = new QPlainTextEdit(all, d->surface());
    text->setObjectName(u"licencesText"_s);
    text->setReadOnly(true);
    // The licence texts are in English, so they must read left to right inside the Arabic
    // interface.
    text->setLayoutDirection(Qt::LeftToRight);
    text->setMinimumHeight(360);
    d->body()->addWidget(text, 1);
    auto *close = new QPushButton(u"إغلاق"_s, d->surface());
    close->setProperty("variant", u"text"_s);
    QObject::connect(close, &QPushButton::clicked, d, &QDialog::accept);
    d->body()->addWidget(close, 0, Qt::AlignLeft);
    return d;
}

QCoro::Task<> showLicences(QWidget *context)
{
    // The pointer turns null if the dialog is destroyed while it is shown, which keeps the
    // deletion below from touching a dead object.
    QPointer<ui::ModalDialog> d = makeLicencesDialog(context);
    co_await ui::showModal(d);
    if (d)
        d->deleteLater();
}

} // namespace settings
