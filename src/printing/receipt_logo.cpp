/*
 * Supplies a decoded logo from the nearest place that has it: memory, then the copy in the local
 * store, then the network. get answers from memory or sends the work through the single flight to
 * _load, which reads the stored copy or downloads, decodes, saves and finally fills the memory
 * cache. Failures of any of these steps end as an empty result, so a receipt can print without its
 * logo. setStore has to run before the first load for a stored copy to be used.
 */
#include "printing/receipt_logo.h"

#include "build_config.h"
#include "core/api.h"
#include "core/background.h"
#include "core/clock_timer.h"
#include "core/single_flight.h"
#include "core/store.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Not owned here. _load keeps the pointer across its awaits, so the store must stay valid until a
// running load has ended.
LocalStore *logoStore = nullptr;
QString cachedUrl;
std::optional<QImage> cachedImage;
// One load at a time, whatever address it is for.
SingleFlight<std::optional<QImage>, int> &pendingLoad()
{
    static SingleFlight<std::optional<QImage>, int> flight;
    return flight;
}

QList<QSslCertificate> &extraCa()
{
    // Built on first use, not at program start. setExtraCa replaces the whole list, the built-in
    // certificates included.
    static QList<QSslCertificate> certificates = Api::buildExtraCa();
    return certificates;
}

const QString docKey()
{
    return u"receipt_logo"_s;
}

// Keeps the file as downloaded, not the decoded pixels, together with its address, so _load can
// tell a copy of the current logo from one of an earlier address.
QJsonObject storedDoc(const QString &url, const QByteArray &bytes)
{
    QJsonObject doc;
    doc.insert(u"url"_s, url);
    doc.insert(u"b64"_s, QString::fromLatin1(bytes.toBase64()));
    return doc;
}

// Each limit bounds a silence, not the whole download: the timer starts again with every chunk, so
// a slow but steady transfer goes on until maxBytes stops it.
constexpr std::chrono::milliseconds openMs{6000};
constexpr std::chrono::milliseconds answerMs{10000};
constexpr std::chrono::milliseconds chunkMs{10000};

} // namespace

void ReceiptLogo::setStore(LocalStore *store)
{
    logoStore = store;
}

void ReceiptLogo::setExtraCa(const QList<QSslCertificate> &certificates)
{
    extraCa() = certificates;
}

void ReceiptLogo::warm(const std::optional<QString> &url)
{
    background::spawn(u"receipt logo"_s, [url]() -> QCoro::Task<> {
        // A lambda coroutine reads its captures from the lambda object, not from its own frame, so
        // the address is copied into a local before the first suspension.
        std::optional<QString> address = url;
        co_await ReceiptLogo::get(std::move(address));
    });
}

QString ReceiptLogo::_abs(const QString &url)
{
    if (!url.startsWith(QLatin1Char('/')))
        return url;
    QString base = QString::fromUtf8(build::webBase);
    // With the trailing slashes gone, the join has just the one slash that the path brings.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + url;
}

QCoro::Task<std::optional<QImage>> ReceiptLogo::get(std::optional<QString> url)
{
    if (!url || url->trimmed().isEmpty())
        co_return std::nullopt;
    const QString u = _abs(url->trimmed());
    // Only successes are cached, so after a failed load the next call tries again.
    if (u == cachedUrl && cachedImage)
        co_return cachedImage;
    std::function<QCoro::Task<std::optional<QImage>>()> load = [u]() { return _load(u); };
    co_return co_await pendingLoad().run(0, std::move(load));
}

QCoro::Task<std::optional<QImage>> ReceiptLogo::_load(QString u)
{
    try {
        LocalStore *store = logoStore;
        const QString key = docKey();
        const std::optional<QJsonObject> doc = store ? store->readMap(key) : std::nullopt;
        // A stored copy for another address is ignored, but it stays in the store until a new
        // download replaces it.
        const bool sameUrl = doc && textOrNone(doc->value(u"url"_s)) == u;

        std::optional<QImage> image;
        bool badCopy = false;
        if (sameUrl && doc->value(u"b64"_s).isString()) {
            // Strict decoding: by default Qt skips characters that are not base64 and would hand
            // damaged bytes to the image decoder.
            const auto decoded = QByteArray::fromBase64Encoding(doc->value(u"b64"_s).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                image = _decode(*decoded);
            badCopy = !image;
        }

        std::optional<QByteArray> downloaded;
        if (!image) {
            // A copy that no longer decodes is dropped and the file fetched again.
            downloaded = co_await _download(u);
            if (downloaded)
                image = _decode(*downloaded);
            if (!image) {
                // The unusable copy is blanked only when the download gave no picture either; a
                // good download overwrites it below anyway.
                if (badCopy && store) {
                    const QJsonObject empty;
                    co_await store->write(key, empty);
                }
                co_return std::nullopt;
            }
        }
        // Set only when the picture came from the network, so a start from the stored copy writes
        // nothing back.
        if (downloaded && store) {
            const QJsonObject fresh = storedDoc(u, *downloaded);
            co_await store->write(key, fresh);
        }
        cachedImage = image;
        cachedUrl = u;
        co_return image;
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<QImage> ReceiptLogo::_decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small file may declare a huge picture; it is refused before any pixel is allocated.
    const QSize declared = reader.size();
    if (declared.isValid() && (declared.width() > maxSide || declared.height() > maxSide))
        return std::nullopt;
    QImage image = reader.read();
    // Some formats do not report a size before decoding, so the limit is checked again on the real
    // picture. A side of 4096 passes, 4097 does not.
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return std::nullopt;
    return image;
}

QCoro::Task<std::optional<QByteArray>> ReceiptLogo::_download(QString u)
{
    const QUrl url(u, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        co_return std::nullopt;

    QNetworkAccessManager http;
    QNetworkRequest request(url);
    // A redirect is not followed; its 3xx status is then refused like any answer other than 200,
    // so the https check above holds for the address really fetched.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!extraCa().isEmpty()) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // Added to the default configuration, so the system's certificates stay valid beside
        // these.
        conf.addCaCertificates(extraCa());
        request.setSslConfiguration(conf);
    }

    std::unique_ptr<QNetworkReply> reply(http.get(request));
    QByteArray body;
    bool failed = false;
    ClockTimer deadline;
    const auto giveUp = [&] {
        // Set before abort, which can emit signals at once; the readyRead handler then sees the
        // flag and leaves the body alone.
        failed = true;
        reply->abort();
    };
    QObject::connect(&deadline, &ClockTimer::timeout, reply.get(), giveUp);
    // Opening the connection, then the answer, then every chunk has its own time limit.
    QObject::connect(reply.get(), &QNetworkReply::encrypted, &deadline, [&] { deadline.start(answerMs); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without a Content-Length header this is 0 and passes, which is why the body is also
        // measured as it arrives.
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (status != 200 || declared > ReceiptLogo::maxBytes)
            return giveUp();
        deadline.start(chunkMs);
    });
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), [&] {
        if (failed)
            return;
        body += reply->readAll();
        if (body.size() > ReceiptLogo::maxBytes)
            return giveUp();
        deadline.start(chunkMs);
    });
    deadline.start(openMs);

    // A reply that has already finished will not emit the signal again, and waiting for it would
    // hang.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    deadline.stop();
    if (!failed && reply->error() == QNetworkReply::NoError) {
        // Picks up bytes that arrived after the last readyRead, so size and status are tested once
        // more on the complete body.
        body += reply->readAll();
        failed = body.size() > ReceiptLogo::maxBytes
                 || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200;
    } else {
        failed = true;
    }
    // The handlers refer to locals declared after the reply, which would be destroyed before it.
    // Dropping the reply first cuts those connections.
    reply.reset();
    http.clearConnectionCache();
    if (failed)
        co_return std::nullopt;
    co_return body;
}
