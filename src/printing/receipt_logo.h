#pragma once
// The business's logo for the top of every receipt: fetched once, held decoded for the whole process,
// and kept in the local store so receipts printed offline or after a restart still carry it.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QCoroTask>
#include <optional>

class LocalStore;

class ReceiptLogo {
public:
    ReceiptLogo() = delete;

    static constexpr qsizetype maxBytes = 3 * 1024 * 1024;
    static constexpr int maxSide = 4096;

    // The store for the copy of the downloaded file (document "receipt_logo"); none: nothing kept.
    static void setStore(LocalStore *store);
    // Certificates trusted besides the system's for the download (the build's extra CA by default).
    static void setExtraCa(const QList<QSslCertificate> &certificates);

    // Starts a load in the background and returns at once.
    static void warm(const std::optional<QString> &url);
    // The logo, or none when there is none or it cannot be had. Never fails.
    static QCoro::Task<std::optional<QImage>> get(std::optional<QString> url);

    // A path beginning with "/" lives on the vendor's web site.
    static QString _abs(const QString &url);
    // https only, 6 s to open, 10 s to the answer and between chunks, at most maxBytes; none on any failure.
    static QCoro::Task<std::optional<QByteArray>> _download(QString url);
    // Any format the image decoder knows; images declared larger than maxSide a side are refused unread.
    static std::optional<QImage> _decode(const QByteArray &bytes);

private:
    static QCoro::Task<std::optional<QImage>> _load(QString url);
};
