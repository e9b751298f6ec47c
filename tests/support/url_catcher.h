#pragma once
// Takes the place of the system's handler for one URL scheme while it lives, and records what the
// program asked to open.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace testing_support {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(QString scheme) : _scheme(std::move(scheme))
    {
        QDesktopServices::setUrlHandler(_scheme, this, "open");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(_scheme); }

    QList<QUrl> opened;

    Q_INVOKABLE void open(const QUrl &url) { opened.append(url); }

private:
    QString _scheme;
};

} // namespace testing_support
