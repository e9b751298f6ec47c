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

namespace settings {
namespace {

QString resourceText(const char *path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

ui::ModalDialog *makeLicencesDialog(QWidget *context)
{
    auto *d = new ui::ModalDialog(context, ui::ModalDialog::Placement::center, 640);
    d->setObjectName(QStringLiteral("licencesDialog"));
    d->body()->addWidget(ui::label(QString::fromUtf8("التراخيص"), textRole::titleLarge, d->surface()));
    QString all = QStringLiteral("Qt %1 — GNU LGPL v3\nQCoro, QtKeychain, qrcodegen — MIT / BSD\n\n").arg(QString::fromLatin1(qVersion()));
    all += QStringLiteral("Cairo\n") + resourceText(":/assets/fonts/Cairo-OFL.txt") + QStringLiteral("\n\n");
    all += QStringLiteral("Saudi Riyal\n") + resourceText(":/assets/fonts/SaudiRiyal-OFL.txt") + QStringLiteral("\n\n");
    all += QStringLiteral("Material Icons\n") + resourceText(":/assets/fonts/MaterialIcons-LICENSE.txt");
    auto *text = new QPlainTextEdit(all, d->surface());
    text->setObjectName(QStringLiteral("licencesText"));
    text->setReadOnly(true);
    text->setLayoutDirection(Qt::LeftToRight);
    text->setMinimumHeight(360);
    d->body()->addWidget(text, 1);
    auto *close = new QPushButton(QString::fromUtf8("إغلاق"), d->surface());
    close->setProperty("variant", QStringLiteral("text"));
    QObject::connect(close, &QPushButton::clicked, d, &QDialog::accept);
    d->body()->addWidget(close, 0, Qt::AlignLeft);
    return d;
}

QCoro::Task<> showLicences(QWidget *context)
{
    QPointer<ui::ModalDialog> d = makeLicencesDialog(context);
    co_await ui::showModal(d);
    if (d)
        d->deleteLater();
}

} // namespace settings
