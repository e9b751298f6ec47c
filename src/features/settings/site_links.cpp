/*
 * Hands a web address or a mail draft to the desktop through QDesktopServices and, when openUrl
 * returns false, puts the address on the clipboard and shows it in a snack.
 */
#include "features/settings/site_links.h"

#include "build_config.h"
#include "ui/alive.h"
#include "ui/snack.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace settings {

void openSite(QWidget *context, const QString &path)
{
    const QString address = QString::fromUtf8(build::webBase) + path;
    if (QDesktopServices::openUrl(QUrl(address)))
        return;
    auto alive = ui::alive(context);
    if (!alive)
        return;
    QGuiApplication::clipboard()->setText(address);
    if (alive)
        showSnack(context, u"تم نسخ الرابط: "_s + address);
}

void mailSupport(QWidget *context, const QString &subject, const QString &body)
{
    const QString address = QString::fromUtf8(build::supportMail);
    // Percent-encoding turns a "&" or "=" in the subject or body into %26 or %3D, so it cannot
    // start another field. Only a null body leaves the field out, which is what the default
    // argument gives.
    QString query = u"subject="_s + QString::fromLatin1(QUrl::toPercentEncoding(subject));
    if (!body.isNull())
        query += u"&body="_s + QString::fromLatin1(QUrl::toPercentEncoding(body));
    QUrl mail(u"mailto:"_s + address);
    mail.setQuery(query, QUrl::StrictMode);
    if (QDesktopServices::openUrl(mail))
        return;
    auto alive = ui::alive(context);
    QGuiApplication::clipboard()->setText(address);
    if (alive)
        showSnack(context, u"تم نسخ بريد الدعم "_s + address);
}

} // namespace settings
