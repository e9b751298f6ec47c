#pragma once
#include "core/layer_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <exception>
#include <memory>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

// Every failure of a server call. status is 0 when no HTTP answer arrived.
class ApiException : public std::exception {
public:
    ApiException(int status, QString message, QJsonValue body = QJsonValue::Undefined);
    const char *what() const noexcept override { return _what.constData(); }

    int status;
    QString message;
    QJsonValue body; // object, array or raw text; Undefined when there was none

private:
    QByteArray _what;
};

// A socket, TLS or time-out failure of a transfer made outside Api::send (for example a logo download).
class NetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A 2xx answer that does not hold what the call needs (a proxy's page, a cut-off or empty body, an
// object without the expected record). Nothing was taken from it; the call may be tried again.
class UnexpectedAnswer : public std::runtime_error {
public:
    UnexpectedAnswer();
};

// Ordered query parameters and filters: PostgREST cares about the order of select, filters, order, limit.
using Query = QList<std::pair<QString, QString>>;

// Lenient readers: server and stored data are never trusted to have the right type.
int64_t intOf(const QJsonValue &v);
double numberOf(const QJsonValue &v);
std::optional<QString> textOrNone(const QJsonValue &v);
QJsonObject objectOf(const QJsonValue &v);
QList<QJsonObject> objectsOf(const QJsonValue &v);

// The one mapping from any failure to a short Arabic text for the operator.
QString friendlyError(const std::exception &e);
QString friendlyError(std::exception_ptr e);

struct ApiSendOptions {
    Query query;
    std::optional<QJsonValue> json;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool auth = true;
    std::chrono::milliseconds timeout{20000};
    bool retried = false;
    // When set, receives the text of a successful answer as it came (the order of its members, say).
    std::shared_ptr<QByteArray> answerText;
};
struct ApiSelectOptions {
    QString columns = QStringLiteral("*");
    Query filters;
    std::optional<int> limit;
    std::optional<QString> order;
};

class TARVO_CORE_EXPORT Api : public QObject {
    Q_OBJECT
public:
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    using Refresher = std::function<QCoro::Task<bool>()>;
    using Reachability = std::function<void(bool)>;

    using SendOptions = ApiSendOptions;
    using SelectOptions = ApiSelectOptions;

    // Throws std::logic_error("TARVO_API must be https") for any other scheme. extraCa are trusted
    // besides the system's certificates; certificate checks stay on.
    explicit Api(const QString &base, const QList<QSslCertificate> &extraCa = {}, QObject *parent = nullptr);
    // The build's server address and extra CA.
    static std::unique_ptr<Api> fromBuild(QObject *parent = nullptr);
    // The build's extra CA certificates; none when the build names none.
    static QList<QSslCertificate> buildExtraCa();
    ~Api() override;

    void setTokenProvider(TokenProvider p) { _tokenProvider = std::move(p); }
    void setRefresher(Refresher r) { _refresher = std::move(r); }
    void setReachability(Reachability r) { _reachability = std::move(r); }
    void setDeviceId(const QString &id) { _deviceId = id; }
    const QString &deviceId() const { return _deviceId; }
    const QString &base() const { return _base; }

    QCoro::Task<QJsonValue> send(QByteArray method, QString path, SendOptions options = {});
    QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params = {}, std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
    // The answer and its text as it came.
    QCoro::Task<std::pair<QJsonValue, QByteArray>> rpcText(QString name, QJsonObject params = {}, std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
    QCoro::Task<QJsonValue> callFunction(QString name, QJsonObject params, bool auth = true, std::chrono::milliseconds timeout = std::chrono::milliseconds(25000));
    QCoro::Task<QList<QJsonObject>> select(QString table, SelectOptions options = {});
    QCoro::Task<QJsonObject> insert(QString table, QJsonObject row, QString columns = QStringLiteral("*"));
    // A form's save that a lost answer may send again: the row carries the id the form made when it opened,
    // and a row of that id already stored comes back as it is, written once.
    QCoro::Task<QJsonObject> insertOnce(QString table, QJsonObject row, QString columns = QStringLiteral("*"));
    QCoro::Task<std::optional<QJsonObject>> update(QString table, QJsonObject values, Query filters);
    // A form's save: a new row without `id`, else the values written over the row of that id. The row as
    // stored; none (or empty) when no row of that id was there.
    QCoro::Task<std::optional<QJsonObject>> save(QString table, QJsonObject values, std::optional<QString> id);
    // DELETE of the rows matching the filters (named so because `delete` is taken by the language).
    QCoro::Task<> remove(QString table, Query filters);
    QCoro::Task<bool> ping();

    // The text of a failed answer, as the server put it.
    static QString messageOf(const QJsonValue &body, int status);

private:
    QUrl _uri(const QString &path, const Query &query) const;
    void _tell(bool reachable) const;
    QNetworkAccessManager &_network();

    QString _base;
    // Made for the first request: a start opens its first page before it asks the server anything.
    QNetworkAccessManager *_http = nullptr;
    std::optional<QSslConfiguration> _sslConf;
    TokenProvider _tokenProvider;
    Refresher _refresher;
    Reachability _reachability;
    QString _deviceId;
};
