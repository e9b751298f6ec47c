#include "core/api.h"

#include "build_config.h"
#include "core/clock_timer.h"
#include "core/json_text.h"
#include "core/platform.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Answers up to this size are parsed where they arrive; larger ones on a worker.
constexpr qsizetype kParseInline = 64 * 1024;

QByteArray joined(const QList<QByteArray> &pieces)
{
    if (pieces.size() == 1)
        return pieces.first();
    QByteArray whole;
    qsizetype size = 0;
    for (const QByteArray &piece : pieces)
        size += piece.size();
    whole.reserve(size);
    for (const QByteArray &piece : pieces)
        whole.append(piece);
    return whole;
}

// A reply body's JSON value: its text when it is no JSON, undefined when it is empty or not UTF-8.
QJsonValue bodyOf(const QByteArray &raw)
{
    if (raw.isEmpty())
        return QJsonValue::Undefined;
    // Checked where it lies: a whole catalogue's reply decoded only to be checked would be twice its size
    // again, at the moment its parsed tree is being built.
    if (!QByteArrayView(raw).isValidUtf8())
        return QJsonValue::Undefined;
    if (auto parsed = parseJsonText(raw))
        return *parsed;
    QStringDecoder utf8(QStringDecoder::Utf8);
    return QString(utf8(raw));
}

const QString kNoInternet = u"لا يوجد اتصال بالإنترنت"_s;
const QString kTimedOut = u"انتهت مهلة الاتصال"_s;
const QString kTlsFailed = u"تعذر الاتصال الآمن بالسيرفر"_s;
const QString kCutOff = u"انقطع الاتصال"_s;
const QString kSessionExpired = u"انتهت الجلسة — سجّل الدخول من جديد"_s;

QByteArray userAgent()
{
    return QByteArray("TarvoApp/") + build::version + " (" + platform::word + ")";
}

QString textForm(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::Bool:
        return v.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(d));
        // The shortest text that reads back as the same number: 0.1, not 0.10000000000000001.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

// The failure of a transfer that got no HTTP answer, named by its cause.
QString noAnswerText(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::TimeoutError:
        return kTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return kTlsFailed;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return kCutOff;
    default:
        return kNoInternet;
    }
}

// Transport failures: no usable HTTP answer, whatever status line may have come before.
bool isTransportFailure(QNetworkReply::NetworkError e)
{
    return (e >= QNetworkReply::ConnectionRefusedError && e <= QNetworkReply::UnknownNetworkError)
        || (e >= QNetworkReply::ProxyConnectionRefusedError && e <= QNetworkReply::UnknownProxyError);
}

// Gives each of the three waits of one transfer (open and send, the answer's head, the body) its own
// limit, and aborts the transfer when one runs out. The body's limit is a wait for its next bytes: a whole
// catalogue still coming in over a slow line is not cut off, a body that stops coming is.
class PhaseTimer : public QObject {
public:
    PhaseTimer(QNetworkReply *reply, std::chrono::milliseconds first, std::chrono::milliseconds limit)
        : QObject(reply), _limit(limit)
    {
        connect(&_timer, &ClockTimer::timeout, reply, [this, reply] {
            expired = true;
            reply->abort();
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] { _timer.start(_limit); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            _body = true;
            _timer.start(_limit);
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this] {
            if (_body)
                _timer.start(_limit);
        });
        connect(reply, &QNetworkReply::finished, this, [this] { _timer.stop(); });
        _timer.start(first);
    }
    bool expired = false;

private:
    ClockTimer _timer;
    std::chrono::milliseconds _limit;
    bool _body = false;
};

constexpr std::chrono::milliseconds kConnectTimeout{10000};

// Takes a reply's body out of the network layer's buffer, a slice per turn of the event loop. The
// network layer hands over whatever has come in since the last turn, and a whole catalogue arrives
// faster than it is copied out: read whole at each turn, the copies grew to megabytes at a time and
// held the screen still for tens of milliseconds.
class BodyReader : public QObject {
public:
    explicit BodyReader(QNetworkReply *reply) : QObject(reply), _reply(reply)
    {
        _turn.setSingleShot(true);
        _turn.setInterval(0);
        connect(&_turn, &QTimer::timeout, this, [this] {
            if (_takeSlice())
                _again();
        });
        connect(reply, &QIODevice::readyRead, this, [this] { _again(); });
    }
    // The whole body once the reply has finished: what is still waiting is taken a slice per turn too.
    QCoro::Task<QList<QByteArray>> rest()
    {
        _turn.stop();
        while (_takeSlice())
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return std::exchange(_pieces, {});
    }

private:
    static constexpr qint64 kSlice = 256 * 1024;
    // Takes one slice; true while more of the body waits.
    bool _takeSlice()
    {
        if (const qint64 n = std::min(_reply->bytesAvailable(), kSlice); n > 0)
            _pieces.append(_reply->read(n));
        return _reply->bytesAvailable() > 0;
    }
    void _again()
    {
        if (!_turn.isActive())
            _turn.start();
    }
    QNetworkReply *_reply;
    QTimer _turn;
    QList<QByteArray> _pieces;
};

// Qt accepts a certificate whose common name matches the host even when its alternative names do not.
// Where a certificate lists alternative names, they alone name the hosts it is for.
bool altNamesAllow(const QSslCertificate &cert, const QString &host)
{
    const auto names = cert.subjectAlternativeNames();
    if (names.isEmpty())
        return true;
    const QHostAddress address(host);
    if (!address.isNull()) {
        for (const QString &ip : names.values(QSsl::IpAddressEntry))
            if (QHostAddress(ip).isEqual(address))
                return true;
        return false;
    }
    const QString h = host.toLower();
    for (const QString &dns : names.values(QSsl::DnsEntry)) {
        const QString n = dns.toLower();
        if (n == h)
            return true;
        // "*.example.com" stands for exactly one label in front of "example.com".
        if (n.startsWith(u"*."_s) && h.endsWith(n.mid(1))) {
            const QString label = h.chopped(n.size() - 1);
            if (!label.isEmpty() && !label.contains(QLatin1Char('.')))
                return true;
        }
    }
    return false;
}

// A page of a proxy or a web server ("<html>…", "<?xml …>") rather than words meant for the operator.
bool looksLikeMarkup(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1Char('<')) || t.contains(u"</"_s) || t.contains(u"<html"_s, Qt::CaseInsensitive)
        || t.contains(u"<body"_s, Qt::CaseInsensitive);
}

} // namespace

ApiException::ApiException(int s, QString m, QJsonValue b)
    : status(s), message(std::move(m)), body(std::move(b)), _what(message.toUtf8())
{
}

UnexpectedAnswer::UnexpectedAnswer() : std::runtime_error("ردّ غير مفهوم من السيرفر — ستُعاد المحاولة تلقائياً") {}

int64_t intOf(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return 0;
        if (d >= 9.2e18 || d <= -9.2e18)
            return 0;
        return static_cast<int64_t>(std::trunc(d));
    }
    bool ok = false;
    const qlonglong n = textForm(v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

double numberOf(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = textForm(v).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

std::optional<QString> textOrNone(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return textForm(v);
}

QJsonObject objectOf(const QJsonValue &v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

QList<QJsonObject> objectsOf(const QJsonValue &v)
{
    QList<QJsonObject> out;
    if (!v.isArray())
        return out;
    const QJsonArray a = v.toArray();
    out.reserve(a.size());
    for (const QJsonValue &e : a)
        if (e.isObject())
            out.append(e.toObject());
    return out;
}

QString friendlyError(const std::exception &e)
{
    if (auto *api = dynamic_cast<const ApiException *>(&e)) {
        const QString &m = api->message;
        if (api->status == 0)
            return kNoInternet;
        if (api->status == 401)
            return kSessionExpired;
        if (m.contains(u"permission denied"_s) || m.contains(u"row-level security"_s))
            return u"ليس لديك صلاحية لهذا الإجراء"_s;
        if (m.contains(u"duplicate key"_s))
            return u"البيانات مسجلة من قبل"_s;
        if (m.contains(u"JWT"_s))
            return kSessionExpired;
        if (api->status < 500)
            return m;
        return u"السيرفر غير متاح حالياً — حاول بعد قليل"_s;
    }
    if (dynamic_cast<const NetworkError *>(&e))
        return kNoInternet;
    QString text = QString::fromUtf8(e.what());
    const int at = text.indexOf(u"Exception: "_s);
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

QString friendlyError(std::exception_ptr e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return friendlyError(ex);
    } catch (...) {
    }
    return u"خطأ غير متوقع"_s;
}

Api::Api(const QString &base, const QList<QSslCertificate> &extraCa, QObject *parent)
    : QObject(parent), _base(base)
{
    if (QUrl(base).scheme() != u"https"_s)
        throw std::logic_error("TARVO_API must be https");
    if (!extraCa.isEmpty()) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificates(extraCa);
        _sslConf = conf;
    }
}

QNetworkAccessManager &Api::_network()
{
    if (!_http) {
        _http = new QNetworkAccessManager(this);
        _http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *_http;
}

std::unique_ptr<Api> Api::fromBuild(QObject *parent)
{
    return std::make_unique<Api>(QString::fromUtf8(build::apiBase), buildExtraCa(), parent);
}

QList<QSslCertificate> Api::buildExtraCa()
{
    // Reading certificates loads the TLS backend, which a start should not wait for when there are none.
    const QByteArray pem = QByteArray(build::apiExtraCa).trimmed();
    return pem.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromData(pem);
}

Api::~Api() = default;

QUrl Api::_uri(const QString &path, const Query &query) const
{
    QUrl url(_base);
    QString p = url.path();
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    url.setPath(p + path);
    if (!query.isEmpty()) {
        // Every reserved character is escaped, so a "+" or "&" inside a value arrives as written.
        QByteArray q;
        for (const auto &[k, v] : query) {
            if (!q.isEmpty())
                q += '&';
            q += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
        }
        url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    }
    return url;
}

void Api::_tell(bool reachable) const
{
    if (_reachability)
        _reachability(reachable);
}

QString Api::messageOf(const QJsonValue &body, int status)
{
    if (body.isObject()) {
        const QJsonObject o = body.toObject();
        const QJsonValue err = o.value(u"error"_s);
        if (err.isObject() && err.toObject().value(u"message"_s).isString())
            return err.toObject().value(u"message"_s).toString();
        for (const char *k : {"message", "error", "msg", "error_description"}) {
            const QJsonValue v = o.value(QLatin1String(k));
            if (v.isString() && !v.toString().isEmpty())
                return v.toString();
        }
    } else if (body.isString()) {
        const QString t = body.toString();
        if (!t.isEmpty() && t.size() < 300 && !looksLikeMarkup(t))
            return t;
    }
    return u"خطأ من السيرفر ("_s + QString::number(status) + QLatin1Char(')');
}

QCoro::Task<QJsonValue> Api::send(QByteArray method, QString path, SendOptions o)
{
    QByteArray bearer = build::publicToken;
    if (o.auth && _tokenProvider) {
        const std::optional<QString> token = co_await _tokenProvider();
        if (token && !token->isEmpty())
            bearer = token->toUtf8();
    }

    QNetworkRequest req(_uri(path, o.query));
    if (_sslConf)
        req.setSslConfiguration(*_sslConf);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setRawHeader("accept", "application/json");
    req.setRawHeader("authorization", "Bearer " + bearer);
    req.setRawHeader("user-agent", userAgent());
    for (const auto &[name, value] : o.headers)
        req.setRawHeader(name, value);

    QByteArray payload;
    if (o.json) {
        payload = jsonText(*o.json);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));
        req.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
    }

    QNetworkReply *reply = o.json ? _network().sendCustomRequest(req, method, payload)
                                  : _network().sendCustomRequest(req, method);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) { r->deleteLater(); });
    auto *phases = new PhaseTimer(reply, std::min(kConnectTimeout, o.timeout), o.timeout);
    // Checked once the handshake is done and before any of the request is sent.
    const auto wrongHost = std::make_shared<bool>(false);
    const QString host = req.url().host();
    connect(reply, &QNetworkReply::encrypted, reply, [reply, host, wrongHost] {
        if (!altNamesAllow(reply->sslConfiguration().peerCertificate(), host)) {
            *wrongHost = true;
            reply->abort();
        }
    });
    // The body is taken as it arrives (each piece is then passed on, not copied): read out whole at the
    // end, a whole catalogue would be one long copy on this thread.
    auto *reader = new BodyReader(reply);
    co_await qCoro(reply).waitForFinished();
    if (*wrongHost) {
        _tell(false);
        throw ApiException(0, kTlsFailed);
    }

    const QNetworkReply::NetworkError err = reply->error();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also reports HTTP error statuses as errors (400 as a protocol error); only a failure without a
    // status line, or one of the transport, is "no answer".
    if (phases->expired || isTransportFailure(err) || (err != QNetworkReply::NoError && !statusAttr.isValid())) {
        _tell(false);
        throw ApiException(0, phases->expired ? kTimedOut : noAnswerText(err));
    }
    const int status = statusAttr.toInt();
    QList<QByteArray> pieces = co_await reader->rest();
    _tell(status <= 500);

    // Bytes that are not UTF-8 (a proxy's page in another encoding, a cut-off answer) carry nothing the
    // operator could read: the answer counts as one without a body, and its status alone names it. A large
    // answer (a whole catalogue) is put together, checked and parsed on a worker so the UI keeps turning;
    // its text is kept only when the caller asks for it.
    qsizetype size = 0;
    for (const QByteArray &piece : pieces)
        size += piece.size();
    QByteArray raw;
    QJsonValue body;
    if (size > kParseInline) {
        const bool keepText = o.answerText != nullptr;
        QFuture<std::pair<QByteArray, QJsonValue>> work = QtConcurrent::run([all = std::move(pieces), keepText] {
            const QByteArray whole = joined(all);
            return std::make_pair(keepText ? whole : QByteArray(), bodyOf(whole));
        });
        std::pair<QByteArray, QJsonValue> parsed = co_await work;
        raw = std::move(parsed.first);
        body = std::move(parsed.second);
    } else {
        raw = joined(pieces);
        body = bodyOf(raw);
    }
    if (status >= 200 && status < 300) {
        if (o.answerText)
            *o.answerText = raw;
        co_return body;
    }

    if (status == 401 && o.auth && !o.retried && _refresher) {
        owner.reset();
        if (co_await _refresher()) {
            o.retried = true;
            co_return co_await send(std::move(method), std::move(path), std::move(o));
        }
    }
    throw ApiException(status, messageOf(body, status), body);
}

QCoro::Task<QJsonValue> Api::rpc(QString name, QJsonObject params, std::chrono::milliseconds timeout)
{
    SendOptions o;
    o.json = params;
    o.timeout = timeout;
    co_return co_await send("POST", u"/rest/v1/rpc/"_s + name, std::move(o));
}

QCoro::Task<std::pair<QJsonValue, QByteArray>> Api::rpcText(QString name, QJsonObject params, std::chrono::milliseconds timeout)
{
    SendOptions o;
    o.json = params;
    o.timeout = timeout;
    o.answerText = std::make_shared<QByteArray>();
    const std::shared_ptr<QByteArray> text = o.answerText;
    const QJsonValue answer = co_await send("POST", u"/rest/v1/rpc/"_s + name, std::move(o));
    co_return std::pair<QJsonValue, QByteArray>(answer, *text);
}

QCoro::Task<QJsonValue> Api::callFunction(QString name, QJsonObject params, bool auth, std::chrono::milliseconds timeout)
{
    QJsonObject body{{u"device_id"_s, _deviceId}};
    for (auto it = params.begin(); it != params.end(); ++it)
        body.insert(it.key(), it.value());
    SendOptions o;
    o.json = body;
    o.auth = auth;
    o.timeout = timeout;
    co_return co_await send("POST", u"/functions/v1/"_s + name, std::move(o));
}

QCoro::Task<QList<QJsonObject>> Api::select(QString table, SelectOptions s)
{
    SendOptions o;
    o.query.append({u"select"_s, s.columns});
    o.query.append(s.filters);
    if (s.order)
        o.query.append({u"order"_s, *s.order});
    if (s.limit)
        o.query.append({u"limit"_s, QString::number(*s.limit)});
    const QJsonValue body = co_await send("GET", u"/rest/v1/"_s + table, std::move(o));
    co_return objectsOf(body);
}

namespace {

ApiSendOptions insertOptions(const QJsonObject &row, const QString &columns, const QByteArray &prefer)
{
    ApiSendOptions o;
    o.query.append({u"select"_s, columns});
    o.json = row;
    o.headers = {{"Prefer", prefer}, {"Accept", "application/vnd.pgrst.object+json"}};
    return o;
}

} // namespace

QCoro::Task<QJsonObject> Api::insert(QString table, QJsonObject row, QString columns)
{
    const QJsonValue body = co_await send("POST", u"/rest/v1/"_s + table, insertOptions(row, columns, "return=representation"));
    co_return objectOf(body);
}

QCoro::Task<QJsonObject> Api::insertOnce(QString table, QJsonObject row, QString columns)
{
    const QJsonValue body = co_await send("POST", u"/rest/v1/"_s + table,
                                          insertOptions(row, columns, "return=representation,resolution=ignore-duplicates"));
    co_return objectOf(body);
}

QCoro::Task<std::optional<QJsonObject>> Api::update(QString table, QJsonObject values, Query filters)
{
    SendOptions o;
    o.query.append({u"select"_s, u"*"_s});
    o.query.append(filters);
    o.json = values;
    o.headers = {{"Prefer", "return=representation"}};
    const QJsonValue body = co_await send("PATCH", u"/rest/v1/"_s + table, std::move(o));
    if (body.isArray() && !body.toArray().isEmpty() && body.toArray().at(0).isObject())
        co_return body.toArray().at(0).toObject();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> Api::save(QString table, QJsonObject values, std::optional<QString> id)
{
    if (!id)
        co_return co_await insert(table, values);
    const Query filter{{u"id"_s, u"eq."_s + *id}};
    co_return co_await update(table, values, filter);
}

QCoro::Task<> Api::remove(QString table, Query filters)
{
    SendOptions o;
    o.query = std::move(filters);
    co_await send("DELETE", u"/rest/v1/"_s + table, std::move(o));
}

QCoro::Task<bool> Api::ping()
{
    SendOptions o;
    o.auth = false;
    o.timeout = std::chrono::milliseconds(6000);
    try {
        co_await send("GET", u"/auth/v1/health"_s, std::move(o));
        co_return true;
    } catch (const ApiException &e) {
        co_return !(e.status == 0 || e.status == 502 || e.status == 503 || e.status == 504);
    }
}
