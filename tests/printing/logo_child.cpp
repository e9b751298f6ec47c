// One run of the program as far as the receipt logo goes: opens the store in the given folder, trusts the
// given CA, asks for the logo once and prints "WxH" or "none". Used to check what survives a restart.
#include "core/store.h"
#include "printing/receipt_logo.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: logo_child STORE_DIR URL CA_FILE\n");
        return 2;
    }
    const auto store = LocalStore::openAt(QString::fromLocal8Bit(argv[1]));
    ReceiptLogo::setStore(store.get());
    ReceiptLogo::setExtraCa(QSslCertificate::fromPath(QString::fromLocal8Bit(argv[3])));
    QString answer;
    const QString url = QString::fromLocal8Bit(argv[2]);
    // Started from inside the event loop: a stored copy answers without waiting, and quit() must come
    // after exec() has begun.
    QTimer::singleShot(0, &app, [&] {
        ReceiptLogo::get(url).then([&](const std::optional<QImage> &logo) {
            answer = logo ? u"%1x%2"_s.arg(logo->width()).arg(logo->height()) : u"none"_s;
            app.quit();
        });
    });
    app.exec();
    std::printf("%s\n", answer.toUtf8().constData());
    return 0;
}
