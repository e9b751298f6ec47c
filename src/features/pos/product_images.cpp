/*
 * Serves pictures by address without blocking: picture() answers from a memory cache or starts a
 * background load and returns nothing. When the load ends, in success or failure, loaded() tells
 * views to ask again. Addresses being loaded or already failed are remembered, so repeated
 * painting does not repeat requests.
 */
#include "features/pos/product_images.h"

#include "build_config.h"
#include "core/background.h"

#include <QCoroSignal>
#include <QImage>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Tiles are at most a few hundred pixels wide; pictures are kept at this size.
constexpr int keptSide = 320;
constexpr int transferTimeoutMs = 20000;

} // namespace

bool loadsPicture(const QString &address)
{
    return address.startsWith(u"http"_s) || address.startsWith(u"/api/db"_s);
}

QString productImageUrl(const QString &address, const QString &webBase)
{
    if (!address.startsWith(u"/api/db"_s))
        return address;
    const QUrl web(webBase);
    // Only scheme, host and port of the base remain, because the address already starts at the
    // server's root.
    return web.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
               .toString(QUrl::StripTrailingSlash) +
           address;
}

QString productImageUrl(const QString &address)
{
    return productImageUrl(address, QString::fromUtf8(build::webBase));
}

ProductImages::ProductImages(QObject *parent) : QObject(parent)
{
    // Cost in KiB: about 48 MiB of pictures.
    _cache.setMaxCost(48 * 1024);
    _http.setTransferTimeout(transferTimeoutMs);
}

std::optional<QPixmap> ProductImages::picture(const QString &url)
{
    if (QPixmap *p = _cache.object(url))
        return *p;
    if (_failed.contains(url) || _loading.contains(url))
        return std::nullopt;
    // Marked before the load is started, so a second call for the same address cannot start
    // another.
    _loading.insert(url);
    QPointer<ProductImages> self(this);
    background::spawn(u"product picture"_s, [self, url]() -> QCoro::Task<> {
        if (self)
            co_await self->_load(url);
    });
    return std::nullopt;
}

QCoro::Task<> ProductImages::_load(QString url)
{
    QPointer<ProductImages> self(this);
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(_http.get(request));
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [r = reply.get()](qint64 got, qint64 total) {
        // The total is -1 when the server gives no length, so the bytes received are checked too.
        // Aborting ends the reply with an error, and the address counts as failed.
        if (got > maxBytes || total > maxBytes)
            r->abort();
    });
    // A reply that has already finished would not signal again, and the wait would never end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (!self)
        co_return;
    QImage image;
    if (reply->error() == QNetworkReply::NoError)
        image.loadFromData(reply->readAll());
    _loading.remove(url);
    if (image.isNull()) {
        _failed.insert(url);
    } else {
        // Expanding brings the shorter side to 320, so 1600 x 800 becomes 640 x 320.
        if (image.width() > keptSide || image.height() > keptSide)
            image = image.scaled(keptSide, keptSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        auto *pixmap = new QPixmap(QPixmap::fromImage(std::move(image)));
        // Four bytes a pixel, in KiB: 640 x 320 costs 801. The added 1 keeps tiny pictures from
        // costing nothing.
        _cache.insert(url, pixmap, int(qint64(pixmap->width()) * pixmap->height() * 4 / 1024) + 1);
    }
    emit loaded(url);
}
