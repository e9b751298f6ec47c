/*
 * Runs an HTTPS server on the loopback address that gives clients table access, procedures, server
 * functions and token renewal over one SQLite database. The constructor prepares the folder,
 * certificates, database and routes; after it bind must come before serve, which blocks until
 * stop. A request passes the pre-routing hook, where an armed fault may be picked up, then a route
 * whose handler mostly runs inside guarded, which turns exceptions into JSON answers, then the
 * post-routing hook for late faults. The hooks and handlers pass a fault along in thread-local
 * variables, which works because one worker thread carries a request from start to end.
 */
#include "server.h"

#include "call_replies.h"
#include "calls.h"
#include "core/json_text.h"
#include "crypto.h"
#include "demo_seed.h"
#include "errors.h"
#include "pin_pool.h"
#include "route_registry.h"
#include "schema.h"
#include "table_store.h"
#include "tenants.h"

#include <httplib.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>
#include <cstdio>
#include <sys/socket.h>
#include <thread>

namespace {

const QString kBase = QStringLiteral("/api/db");
// The largest body a call of the interface takes; no call needs more.
constexpr qsizetype kMaxBody = 2 * 1024 * 1024;
// The largest body read off a connection at all (the test hooks put logo files of a few megabytes).
constexpr size_t kMaxTransfer = 8 * 1024 * 1024;

// Used in two places so that the client sees one answer: by parseBody for a body between the two
// limits, and by the error handler when the library itself refuses one above kMaxTransfer.
HttpError tooLarge()
{
    return pgError(413, "PGRST413", "Payload Too Large", QStringLiteral("the request body is larger than %1 bytes").arg(kMaxBody));
}
constexpr char kJson[] = "application/json; charset=utf-8";
constexpr char kObjectMedia[] = "application/vnd.pgrst.object+json";

void send(httplib::Response &res, int status, const QJsonValue &body, const char *type = kJson)
{
    res.status = status;
    const QByteArray b = jsonText(body);
    res.set_content(b.constData(), size_t(b.size()), type);
}

QString header(const httplib::Request &req, const char *name)
{
    return QString::fromStdString(req.get_header_value(name));
}

// Gives an empty string for a missing header or another scheme, which callers treat as not signed
// in. The 7 skips "Bearer " with its space.
QString bearerOf(const httplib::Request &req)
{
    const QString h = header(req, "Authorization");
    if (!h.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        return {};
    return h.mid(7).trimmed();
}

// Callers choose whether an empty body means no parameters or is an error. Qt refuses a bare
// number or string at the top level, so the result is an array or an object.
QJsonValue parseBody(const httplib::Request &req, bool emptyIsObject)
{
    // Checked before the body is copied and parsed. Exactly 2,097,152 bytes still pass; one more
    // is refused.
    if (req.body.size() > size_t(kMaxBody))
        throw tooLarge();
    const QByteArray body = QByteArray::fromStdString(req.body);
    if (body.trimmed().isEmpty()) {
        if (emptyIsObject)
            return QJsonObject{};
        throw pgError(400, "PGRST102", "Empty or invalid json");
    }
    QJsonParseError err;
    const QJsonDocument d = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        throw pgError(400, "PGRST102", QStringLiteral("Empty or invalid json: %1").arg(err.errorString()));
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

// A key given twice stays as two entries, so two conditions on one column, such as a lower and an
// upper bound, both arrive.
tables::Params paramsOf(const httplib::Request &req)
{
    tables::Params out;
    for (const auto &[k, v] : req.params)
        out.append({QString::fromStdString(k), QString::fromStdString(v)});
    return out;
}

// Runs a handler and turns its failures into answers.
thread_local std::optional<Fault> t_afterFault;  // a fault that acts once the handler has run
// Both variables are cleared when the next request starts on this thread, so a fault that no
// handler used up cannot act on a later request.
thread_local std::optional<Fault> t_statusFault; // a fault answered instead of the handler

// Answers an injected status in place of the handler. It is answered here rather than before routing,
// because only by now has the request's body been read off the connection that is kept alive.
bool answerStatusFault(httplib::Response &res)
{
    if (!t_statusFault)
        return false;
    const Fault f = *t_statusFault;
    // Cleared before answering, so one armed fault answers one request.
    t_statusFault.reset();
    // A raw body goes out as plain text, byte for byte, which lets a test send something that is
    // not JSON.
    if (f.hasRaw) {
        res.status = f.status;
        res.set_content(f.raw.constData(), size_t(f.raw.size()), "text/plain");
    } else {
        send(res, f.status, f.body.isEmpty() ? QJsonObject{{"code", "TEST"}, {"message", QStringLiteral("injected fault %1").arg(f.status)}}
                                             : f.body);
    }
    return true;
}

// Runs a handler and makes an answer of whatever it throws. An HttpError carries its own status
// and body for the client; other errors are written with their text to stderr while the client
// gets a general 500. By the time a catch block runs, the handler's local transaction has been
// destroyed, so uncommitted work is already rolled back.
template <typename F>
void guarded(httplib::Response &res, F &&f)
{
    // An injected status comes first, so the handler does not run and nothing is written to the
    // database.
    if (answerStatusFault(res))
        return;
    try {
        f();
    } catch (const HttpError &e) {
        send(res, e.status, e.body);
    } catch (const SqlError &e) {
        std::fprintf(stderr, "backoffice: database error: %s\n", e.what());
        send(res, 500, QJsonObject{{"code", "XX000"}, {"message", "internal database error"}, {"details", QJsonValue::Null},
                                   {"hint", QJsonValue::Null}});
    } catch (const std::exception &e) {
        std::fprintf(stderr, "backoffice: error: %s\n", e.what());
        send(res, 500, QJsonObject{{"code", "XX000"}, {"message", "internal error"}, {"details", QJsonValue::Null},
                                   {"hint", QJsonValue::Null}});
    }
}

// Shuts the socket down underneath TLS, in both directions and without a TLS goodbye, so the
// client sees a broken connection and not an orderly close. The descriptor stays open here,
// because the library still owns it and closes it later.
void dropConnection(const httplib::Request &req)
{
    if (req.ssl)
        ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
}

// Prefer may carry several wishes separated by commas, hence the substring search:
// "return=representation,resolution=ignore-duplicates" satisfies both this test and the next one.
bool wantsRepresentation(const httplib::Request &req)
{
    return header(req, "Prefer").contains(QLatin1String("return=representation"));
}

// A form's save sent again after a lost answer: a row whose id is already stored is answered as it is
// stored and not written again.
bool ignoresDuplicates(const httplib::Request &req)
{
    return header(req, "Prefer").contains(QLatin1String("resolution=ignore-duplicates"));
}

bool wantsObject(const httplib::Request &req)
{
    return header(req, "Accept").contains(QLatin1String(kObjectMedia));
}

// Rows as the client asked for them: an array, or exactly one object for the object media type.
void sendRows(const httplib::Request &req, httplib::Response &res, int status, const QList<QJsonObject> &rows)
{
    if (wantsObject(req)) {
        if (rows.size() != 1)
            throw pgError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                          QStringLiteral("The result contains %1 rows").arg(rows.size()));
        send(res, status, rows.first(), "application/vnd.pgrst.object+json; charset=utf-8");
        return;
    }
    QJsonArray a;
    for (const QJsonObject &r : rows)
        a.append(r);
    send(res, status, a);
}


} // namespace

// The steps build on one another: certificates and database need the folder, Auth needs the
// connections, and the routes need the server. A failure throws, so no half-prepared object is
// left to serve.
BackOffice::BackOffice(const Options &options) : _options(options)
{
    if (!QDir().mkpath(_options.dataDir))
        throw std::runtime_error("cannot create the data folder");
    // Made absolute once the folder exists, so paths built from it do not change meaning with the
    // working directory.
    _options.dataDir = QFileInfo(_options.dataDir).absoluteFilePath();
    _certs = ensureCertificates(_options.dataDir);
    const QString dbPath = _options.dbPath.isEmpty() ? QDir(_options.dataDir).absoluteFilePath("backoffice.sqlite") : _options.dbPath;
    const bool memory = dbPath == QLatin1String(":memory:");
    // Asked before anything opens the database, because SQLite creates a missing file and the
    // answer would then be no. A memory database does not count as fresh and gets the demo tenant
    // only when seedDemo is set.
    const bool fresh = !memory && !QFileInfo::exists(dbPath);
    _connections = std::make_unique<Connections>(dbPath, _options.dataDir);
    _auth = std::make_unique<Auth>(*_connections, Auth::loadSecret(_options.dataDir), _options.publicToken,
                                   _options.accessTokenSeconds, _options.passwordRounds);
    {
        Db &db = _connections->local();
        // One transaction covers the schema and the seeding, so an exception before the commit
        // drops all of it together.
        Db::Transaction tx(db);
        createSchema(db);
        _auth->keepPasswordRounds();
        // When an existing file is opened without seedDemo, this is skipped, _demo stays empty and
        // startLine leaves out its "demo" key.
        if (_options.seedDemo || fresh)
            _demo = seedDemoTenant(db, *_auth, _options.demoPassword,
                                   _options.pinPool.isEmpty() ? PinPool() : PinPool::read(_options.pinPool));
        seedDemoOrders(db, _options.seedOrders);
        tx.commit();
    }
    // Without a configured token a new one is made at each start, and startLine is how the
    // starting process learns it.
    _faultToken = _options.faultToken.isEmpty() ? crypto::randomToken(32) : _options.faultToken;
    _server = std::make_unique<httplib::SSLServer>(QFile::encodeName(_certs.cert).constData(),
                                                   QFile::encodeName(_certs.key).constData());
    // The library does not throw for a certificate or key it cannot load; it reports an invalid
    // server, which is turned into an exception here.
    if (!_server->is_valid())
        throw std::runtime_error("TLS set-up failed");
    // Clients keep connections open; each open connection holds a worker.
    _server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Idle kept-alive connections close after 2 s, so a stop does not wait long for them.
    _server->set_keep_alive_timeout(2);
    // A client takes in a long answer (a supermarket's catalogue) only as fast as its screens' thread reads
    // it: on a busy machine a write may wait far longer than the library's 5 s before the connection counts
    // as gone.
    _server->set_write_timeout(30, 0);
    // Head and body go out as separate writes: without this each answer waits for a delayed ACK (~40 ms).
    _server->set_tcp_nodelay(true);
    // A larger body is refused (413) without being read, so it can hold no memory.
    _server->set_payload_max_length(kMaxTransfer);
    routes();
    testRoutes();
    // Routes registered elsewhere receive the base path, the test permission check and the status
    // fault answer, so they can follow the same rules as the routes set up in this class.
    RouteContext extra;
    extra.base = kBase.toStdString();
    extra.testAllowed = [this](const httplib::Request &req, httplib::Response &res) { return faultAllowed(req, res); };
    extra.answerFault = [](httplib::Response &res) { return answerStatusFault(res); };
    installRegisteredRoutes(*_server, extra);
}

BackOffice::~BackOffice() = default;

int BackOffice::bind()
{
    // Port 0 lets the system pick a free port. The two library calls report failure differently,
    // one with a negative port and one with false, so the fixed port case is mapped to -1 and a
    // single check below covers both.
    _port = _options.port == 0 ? _server->bind_to_any_port("127.0.0.1") : (_server->bind_to_port("127.0.0.1", _options.port) ? _options.port : -1);
    if (_port <= 0)
        throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(_options.port));
    return _port;
}

void BackOffice::serve()
{
    // Blocks the calling thread until stop is called from another one. Binding is a separate step
    // so that the port is known, and can be reported, before serving begins.
    _server->listen_after_bind();
}

void BackOffice::stop()
{
    // Faults are released before the server stops, since a worker still waiting in a pause would
    // hold up the end of serve, which waits for its workers.
    _faults.release();
    _server->stop();
}

// Meaningful after bind, which sets the port reported here.
QJsonObject BackOffice::startLine() const
{
    QJsonObject o{{"port", _port}, {"ca", _certs.ca}, {"fault_token", _faultToken}};
    if (!_demo.isEmpty())
        o.insert("demo", _demo);
    return o;
}

// The public token names no user, so it is refused just like a missing one; anything else must
// pass verify.
Caller BackOffice::requireCaller(const httplib::Request &req)
{
    const QString bearer = bearerOf(req);
    if (bearer.isEmpty() || _auth->isPublicToken(bearer))
        throw jwtError(QStringLiteral("JWT required: sign in first"));
    return _auth->verify(bearer);
}

void BackOffice::routes()
{
    answerErrors();
    injectFaults();
    dataRoutes();
    authRoutes();
}

// Every request logged; a failure that no route answered gets a JSON body in the REST service's form.
void BackOffice::answerErrors()
{
    auto &s = *_server;
    // The path comes without the query string, so filter values do not reach the log.
    s.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        std::fprintf(stderr, "backoffice: %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        // The library also calls this handler for error answers that a route has already written.
        // Those have a body, or a length when the body comes from a provider, and must go out
        // unchanged.
        if (!res.body.empty() || res.content_length_ > 0)
            return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 413) {
            const HttpError e = tooLarge();
            send(res, e.status, e.body);
            return httplib::Server::HandlerResponse::Handled;
        }
        // What remains is a status set by the library itself, such as 404 for a path that no route
        // matches.
        send(res, res.status, QJsonObject{{"code", "PGRST000"}, {"message", res.status == 404 ? "not found" : "request failed"},
                                          {"details", QJsonValue::Null}, {"hint", QJsonValue::Null}});
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Catches what is thrown in handlers that do not run inside guarded, such as the one that
    // lists pending faults.
    s.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        send(res, 500, QJsonObject{{"code", "XX000"}, {"message", "internal error"}});
    });
}

// The faults a test arms: a status, a delay or a dropped connection before the route runs, a dropped
// connection or a late body after it.
void BackOffice::injectFaults()
{
    auto &s = *_server;
    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        t_afterFault.reset();
        t_statusFault.reset();
        const QString path = QString::fromStdString(req.path);
        // Paths outside the base, such as "/__test/faults", never use up a fault, so a test can
        // still list and clear faults while some are armed.
        if (!path.startsWith(kBase + QLatin1Char('/')))
            return httplib::Server::HandlerResponse::Unhandled;
        // Faults are matched by method and by the path without its base: "/api/db/rest/v1/x" is
        // looked up as "/rest/v1/x".
        const std::optional<Fault> f = _faults.take(QString::fromStdString(req.method), path.mid(kBase.size()));
        if (!f)
            return httplib::Server::HandlerResponse::Unhandled;
        switch (f->kind) {
        case Fault::Kind::status:
            t_statusFault = f;
            return httplib::Server::HandlerResponse::Unhandled;
        // The wait holds one of the worker threads; afterwards the request is routed as usual.
        case Fault::Kind::delay:
            _faults.pause(std::chrono::milliseconds(f->delayMs));
            return httplib::Server::HandlerResponse::Unhandled;
        // The connection is cut before any handler runs, so nothing is stored. Handled stops the
        // routing, and the 500 cannot reach the client over the closed socket.
        case Fault::Kind::dropBefore:
            dropConnection(req);
            res.status = 500;
            return httplib::Server::HandlerResponse::Handled;
        // The remaining kinds need a finished answer, so they wait for the post-routing hook.
        default:
            t_afterFault = f;
            return httplib::Server::HandlerResponse::Unhandled;
        }
    });
    s.set_post_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (!t_afterFault)
            return;
        const Fault f = *t_afterFault;
        t_afterFault.reset();
        // The handler has finished and its changes are committed, but the client never sees the
        // answer. This is the case in which a client sends its request again.
        if (f.kind == Fault::Kind::dropAfter) {
            dropConnection(req);
            return;
        }
        // DelayBody and TrickleBody: the head goes out now, the body after the delay.
        const std::string body = res.body;
        // With no body, as in a 204, there is nothing to send after the head, so the whole answer
        // waits instead.
        if (body.empty()) {
            _faults.pause(std::chrono::milliseconds(f.delayMs));
            return;
        }
        const std::string type = res.get_header_value("Content-Type");
        // The provider runs after this hook has returned, so it works on its own copy of the body;
        // the answer's body is emptied so that the provider becomes the source of the content.
        res.body.clear();
        // Setting the provider adds a Content-Type header of its own, and headers may repeat, so
        // leaving the old one would send it twice.
        res.headers.erase("Content-Type");
        const int delay = f.delayMs;
        if (f.kind == Fault::Kind::trickleBody) {
            // Eight pieces, each after the delay: the body keeps coming for eight delays.
            const size_t piece = std::max<size_t>(1, (body.size() + 7) / 8);
            // The library calls the provider again with the next offset until the full size is
            // out. For 100 bytes the piece is (100 + 7) / 8 = 13: seven calls send 91 bytes and
            // the eighth sends the last 9, where min stops it at the end of the body.
            res.set_content_provider(body.size(), type, [this, body, delay, piece](size_t offset, size_t length, httplib::DataSink &sink) {
                _faults.pause(std::chrono::milliseconds(delay));
                return sink.write(body.data() + offset, std::min(length, piece));
            });
            return;
        }
        res.set_content_provider(body.size(), type, [this, body, delay](size_t offset, size_t length, httplib::DataSink &sink) {
            // The wait belongs to the first call alone, when the head is already on its way; a
            // later call for the rest goes straight on.
            if (offset == 0)
                _faults.pause(std::chrono::milliseconds(delay));
            return sink.write(body.data() + offset, length);
        });
    });
}

// The REST service's tables and procedures, and the server functions.
void BackOffice::dataRoutes()
{
    auto &s = *_server;
    const std::string base = kBase.toStdString();
    s.Post(base + R"(/rest/v1/rpc/([A-Za-z0-9_]+))", [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] { call(req, res, false); });
    });
    const auto tableRoute = [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] { table(req, res); });
    };
    // The name may not contain a slash and the whole path has to match, so "/rest/v1/rpc/x" cannot
    // be taken for a table. The group in brackets becomes req.matches[1] in the handler.
    const std::string tablePath = base + R"(/rest/v1/([A-Za-z0-9_]+))";
    s.Get(tablePath, tableRoute);
    s.Post(tablePath, tableRoute);
    s.Patch(tablePath, tableRoute);
    s.Delete(tablePath, tableRoute);
    s.Post(base + R"(/functions/v1/([A-Za-z0-9_-]+))", [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] { call(req, res, true); });
    });
}

void BackOffice::authRoutes()
{
    auto &s = *_server;
    const std::string base = kBase.toStdString();
    // The token service. The public token (or any well-signed access token) opens it.
    const auto apiKey = [this](const httplib::Request &req) {
        const QString bearer = bearerOf(req);
        if (_auth->isPublicToken(bearer))
            return;
        if (bearer.isEmpty())
            throw HttpError(401, QJsonObject{{"message", "No API key found in request"}});
        _auth->verify(bearer, true);
    };
    s.Post(base + "/auth/v1/token", [this, apiKey](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] {
            apiKey(req);
            if (req.get_param_value("grant_type") != "refresh_token")
                throw authError(400, "unsupported_grant_type", "grant_type must be refresh_token");
            const QJsonObject body = parseBody(req, true).toObject();
            Db::Transaction tx(_connections->local());
            QJsonObject answer;
            // Some refusals leave a change behind that must be kept, and these set commit on the
            // error. The change is committed and the error thrown on for guarded to answer;
            // without the flag, leaving the block rolls everything back.
            try {
                answer = _auth->refresh(body.value("refresh_token").toString());
            } catch (const HttpError &e) {
                if (e.commit)
                    tx.commit();
                throw;
            }
            // Committed before the answer is written, so a failed commit goes out as an error and
            // not as tokens that were never stored.
            tx.commit();
            send(res, 200, answer);
        });
    });
    s.Post(base + "/auth/v1/logout", [this](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] {
            const QString bearer = bearerOf(req);
            if (bearer.isEmpty() || _auth->isPublicToken(bearer))
                throw jwtError(QStringLiteral("JWT required: nothing to sign out"));
            // A well-signed token ends its session even when it is past its time.
            const Caller c = _auth->verify(bearer, true);
            Db::Transaction tx(_connections->local());
            _auth->endSession(c.sessionId);
            tx.commit();
            res.status = 204;
        });
    });
    s.Get(base + "/auth/v1/health", [this, apiKey](const httplib::Request &req, httplib::Response &res) {
        guarded(res, [&] {
            apiKey(req);
            send(res, 200, QJsonObject{{"status", "ok"}, {"name", "tarvo-backoffice"}});
        });
    });
}

// Serves the four methods on one registered table. The tenant passed to the store comes from the
// verified token and not from the query or body, which keeps a caller within its own tenant. Reads
// return before a transaction is opened; writes share one, committed at the end, so an exception
// on the way undoes all the rows of the request.
void BackOffice::table(const httplib::Request &req, httplib::Response &res)
{
    const QString name = QString::fromStdString(req.matches[1]);
    const TableDef *def = findTable(name);
    if (!def)
        throw pgError(400, "PGRST205", QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
    // The body is parsed before the turn to write is taken: a large one never holds up another tenant's calls.
    const bool writes = req.method == "POST" || req.method == "PATCH";
    const QJsonValue body = writes ? parseBody(req, false) : QJsonValue();
    Db &db = _connections->local();
    const Caller caller = requireCaller(req);
    const tables::Params params = paramsOf(req);
    // The query string alone describes a read: filters and columns come from parseQuery, and no
    // body is parsed.
    if (req.method == "GET") {
        sendRows(req, res, 200, tables::select(db, *def, caller.tenantId, tables::parseQuery(*def, params)));
        return;
    }
    // Refused before the transaction begins, so a forbidden write does not take a turn from other
    // writers.
    if (!def->clientWrites)
        throw pgError(403, "42501", QStringLiteral("permission denied for table %1").arg(name));
    const bool representation = wantsRepresentation(req);
    Db::Transaction tx(db);
    QList<QJsonObject> rows;
    int status = 200;
    if (req.method == "POST") {
        QStringList cols;
        // An insert uses nothing but "select" from the query, to choose the columns of the answer;
        // other parameters have no effect on it.
        for (const auto &[k, v] : params)
            if (k == QLatin1String("select"))
                cols = tables::parseColumns(*def, v);
        QList<QJsonObject> input;
        // One object or an array of them ends up in the same list. All elements are checked before
        // the first insert.
        if (body.isArray()) {
            for (const QJsonValue &v : body.toArray()) {
                if (!v.isObject())
                    throw pgError(400, "PGRST102", "All object keys must match: expected an array of objects");
                input << v.toObject();
            }
        } else {
            input << body.toObject();
        }
        // Rows are handled one at a time here. If "a" is stored and "b" is not, the answer holds
        // the stored "a" and the new "b", with status 201 for both. A row without a text id cannot
        // be looked up and is inserted. An id repeated within the request finds the row inserted
        // just before, as the lookup runs in the same transaction.
        if (ignoresDuplicates(req)) {
            for (const QJsonObject &row : input) {
                const QJsonValue id = row.value(QLatin1String("id"));
                const QList<QJsonObject> stored =
                    id.isString() ? tables::select(db, *def, caller.tenantId, Selection{cols, {Condition::eq("id", id.toString())}, {}, 1, 0})
                                  : QList<QJsonObject>();
                rows += stored.isEmpty() ? tables::insert(db, *def, caller.tenantId, {row}, cols, representation) : stored;
            }
        } else {
            rows = tables::insert(db, *def, caller.tenantId, input, cols, representation);
        }
        status = 201;
    } else {
        const Selection sel = tables::parseQuery(*def, params);
        if (req.method == "PATCH") {
            if (!body.isObject())
                throw pgError(400, "PGRST102", "Empty or invalid json: expected an object");
            rows = tables::update(db, *def, caller.tenantId, body.toObject(), sel.where, sel.columns);
        } else {
            rows = tables::remove(db, *def, caller.tenantId, sel.where, sel.columns);
        }
    }
    // A client that did not ask for the rows gets the status alone: 201 for an insert, 204 for an
    // update or delete, even when no row matched.
    if (!representation) {
        tx.commit();
        res.status = status == 201 ? 201 : 204;
        return;
    }
    sendRows(req, res, status, rows); // may refuse (406) and so roll back, as the server does
    tx.commit();
}

// Runs a procedure or a server function, which differ in a few rules. A procedure may have an
// empty body, read as no parameters, and a signed-in caller may send a request id to make a repeat
// harmless. A function needs a body with a device_id, and its answers are not kept for repeats.
void BackOffice::call(const httplib::Request &req, httplib::Response &res, bool function)
{
    const QString name = QString::fromStdString(req.matches[1]);
    const CallDef *def = function ? findFunction(name) : findRpc(name);
    if (!def) {
        if (function)
            throw HttpError(404, QJsonObject{{"code", "NOT_FOUND"}, {"message", QStringLiteral("Function not found: %1").arg(name)}});
        throw pgError(404, "PGRST202", QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name));
    }
    // The body is parsed before the turn to write is taken: a large one never holds up another tenant's calls.
    const QJsonValue body = parseBody(req, !function);
    std::optional<Caller> caller;
    // A call that needs no session still needs a token. The public token leaves the caller empty,
    // while a missing one or an invalid session is refused by requireCaller.
    if (def->access == Access::session) {
        caller = requireCaller(req);
    } else {
        const QString bearer = bearerOf(req);
        if (!_auth->isPublicToken(bearer))
            caller = requireCaller(req);
    }
    if (!body.isObject())
        throw pgError(400, "PGRST102", "Empty or invalid json: expected an object of parameters");
    const QJsonObject params = body.toObject();
    QString deviceId;
    if (function) {
        deviceId = params.value("device_id").toString();
        if (deviceId.isEmpty())
            throw HttpError(400, QJsonObject{{"code", "invalid_request"}, {"error", "device_id is required"}});
    }
    Db &db = _connections->local();
    CallContext ctx{db, *_auth, _options, caller, deviceId, QString::fromStdString(req.remote_addr)};
    // Reading calls work on a snapshot, so several queries in one handler see the same state
    // without taking the turn to write. The inner block ends the snapshot before the answer is
    // written out.
    if (def->effect == Effect::reads) {
        QJsonValue answer;
        {
            const Db::Snapshot snapshot(db);
            answer = def->handler(ctx, params);
        }
        send(res, 200, answer);
        return;
    }
    // Replies are kept per tenant, so a request id counts only when there is a caller to give the
    // tenant.
    const std::optional<QString> request = function || !caller ? std::nullopt : requestIdOf(params);
    Db::Transaction tx(db);
    // Looked up inside the transaction: two copies of a request arriving together take turns, and
    // the second finds the reply of the first. Returning here commits nothing.
    if (request) {
        if (const std::optional<QJsonValue> first = firstReply(db, caller->tenantId, name, *request)) {
            send(res, 200, *first);
            return;
        }
    }
    QJsonValue answer;
    // Works as in the token route: an error marked commit keeps its changes. A failed call stores
    // no reply, so sending it again with the same id runs the handler again.
    try {
        answer = def->handler(ctx, params);
    } catch (const HttpError &e) {
        if (e.commit)
            tx.commit();
        throw;
    }
    // The reply is stored in the same transaction as the changes, so either both are there or
    // neither. If the answer is lost after the commit, a repeat with the same id gets this reply
    // and the handler does not run twice.
    if (request)
        keepReply(db, caller->tenantId, name, *request, answer);
    tx.commit();
    send(res, 200, answer);
}

// Asks for both a loopback address and the fault token, compared in constant time so that the
// duration does not tell how much of a guess was right. It writes the 403 itself, so a caller just
// returns on false.
bool BackOffice::faultAllowed(const httplib::Request &req, httplib::Response &res)
{
    const bool loopback = req.remote_addr == "127.0.0.1" || req.remote_addr == "::1";
    if (!loopback || !crypto::constantTimeEqual(QByteArray::fromStdString(req.get_header_value("X-Fault-Token")), _faultToken.toUtf8())) {
        send(res, 403, QJsonObject{{"message", "forbidden"}});
        return false;
    }
    return true;
}

// These routes sit outside the base path, and each one checks faultAllowed before it reads or
// changes anything.
void BackOffice::testRoutes()
{
    auto &s = *_server;
    s.Post("/__test/faults", [this](const httplib::Request &req, httplib::Response &res) {
        if (!faultAllowed(req, res))
            return;
        guarded(res, [&] {
            const QJsonValue body = parseBody(req, false);
            // A single fault may be sent without an array around it.
            const QJsonArray list = body.isArray() ? body.toArray() : QJsonArray{body};
            QList<Fault> faults;
            for (const QJsonValue &v : list) {
                Fault f;
                if (auto err = Fault::fromJson(v.toObject(), f))
                    throw HttpError(400, QJsonObject{{"message", *err}});
                faults << f;
            }
            // Armed in a second loop, after all have been parsed, so one invalid fault in the list
            // means that none is armed.
            for (const Fault &f : faults)
                _faults.add(f);
            send(res, 200, QJsonObject{{"ok", true}});
        });
    });
    s.Get("/__test/faults", [this](const httplib::Request &req, httplib::Response &res) {
        if (!faultAllowed(req, res))
            return;
        send(res, 200, QJsonObject{{"pending", _faults.pending()}});
    });
    s.Delete("/__test/faults", [this](const httplib::Request &req, httplib::Response &res) {
        if (!faultAllowed(req, res))
            return;
        _faults.clear();
        send(res, 200, QJsonObject{{"ok", true}});
    });
    s.Post("/__test/expire-tokens", [this](const httplib::Request &req, httplib::Response &res) {
        if (!faultAllowed(req, res))
            return;
        guarded(res, [&] {
            Db::Transaction tx(_connections->local());
            _auth->expireIssuedTokens();
            tx.commit();
            send(res, 200, QJsonObject{{"ok", true}});
        });
    });
    s.Post("/__test/tenant", [this](const httplib::Request &req, httplib::Response &res) {
        if (!faultAllowed(req, res))
            return;
        guarded(res, [&] {
            // An empty body is fine and gives a tenant made of defaults, with a random email and
            // password that the answer reports back.
            const QJsonObject o = parseBody(req, true).toObject();
            NewTenant t;
            t.name = o.value("name").toString(QStringLiteral("منشأة تجريبية"));
            // The random part keeps tenants made by repeated calls from sharing an email.
            t.email = o.value("email").toString(QStringLiteral("t-%1@tarvo.test").arg(crypto::randomToken(9).toLower()));
            t.password = o.value("password").toString(crypto::randomToken(12));
            t.confirmed = o.value("confirmed").toBool(true);
            t.onboarded = o.value("onboarded").toBool(true);
            // Role and PIN are set only when given as text; otherwise the values NewTenant starts
            // with stay.
            if (o.value("role").isString())
                t.role = o.value("role").toString();
            if (o.value("admin_pin").isString())
                t.adminPin = o.value("admin_pin").toString();
            t.employees = o.value("employees").toArray();
            Db &db = _connections->local();
            Db::Transaction tx(db);
            const TenantCreated made = createTenant(db, *_auth, t);
            tx.commit();
            // The email is reported trimmed and in lower case, so it may differ from the text that
            // was sent.
            send(res, 200, QJsonObject{{"tenant_id", made.tenantId}, {"user_id", made.userId}, {"email", t.email.trimmed().toLower()},
                                       {"password", t.password}, {"account_number", made.accountNumber},
                                       {"employees", made.employees}});
        });
    });
}
