#pragma once
// Pictures of the till's product tiles: loaded once per address, kept in a bounded cache, and remembered as
// failed so that a broken address shows its placeholder without being fetched on every repaint.
#include <QCache>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <optional>

// Whether a product's picture address is one the till loads: it starts with "http" or "/api/db".
bool loadsPicture(const QString &address);
// The address a picture is loaded from: one starting with "/api/db" gets the scheme and host of the
// vendor's web address in front; any other is used as it is.
QString productImageUrl(const QString &address, const QString &webBase);
// The same with the vendor's web address of this build.
QString productImageUrl(const QString &address);

class ProductImages : public QObject {
    Q_OBJECT
public:
    // Pictures larger than this are not loaded (the placeholder shows).
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;

    explicit ProductImages(QObject *parent = nullptr);

    // The picture of an address (already resolved): there once loaded; none while it loads or when it
    // failed. The first ask starts the load; loaded() follows.
    std::optional<QPixmap> picture(const QString &url);
    bool failed(const QString &url) const { return _failed.contains(url); }

signals:
    void loaded(QString url);

private:
    QCoro::Task<> _load(QString url);

    QNetworkAccessManager _http;
    QCache<QString, QPixmap> _cache;
    QSet<QString> _loading;
    QSet<QString> _failed;
};
