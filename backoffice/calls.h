#pragma once
// Registries of the remote procedures (/rest/v1/rpc/<name>) and server functions (/functions/v1/<name>).
// A new call is one RpcRegistration or FunctionRegistration in its own source file (see rpc_account.cpp).
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

class Db;
class Auth;
struct Options;

// The signed-in user behind a call; every table read and write of a handler stays inside tenantId.
struct Caller {
    QString userId;
    QString tenantId;
    QString sessionId;
    QString email;
    QString role; // the user's role in the tenant (owner, ...)
};

struct CallContext {
    Db &db;
    Auth &auth;
    const Options &options;
    std::optional<Caller> caller; // none only for public functions
    QString deviceId;             // the body's device_id for server functions, else empty
    QString clientAddress;        // the address the request came from

    // The caller of a call that needs a session (never none there: the router checks first).
    const Caller &user() const { return *caller; }
};

// Runs inside one database transaction (see Effect); the answer is sent as JSON with status 200.
// Throw HttpError (errors.h) for a refusal; anything else thrown rolls back and answers 500.
using CallHandler = std::function<QJsonValue(CallContext &ctx, const QJsonObject &params)>;

enum class Access {
    session, // needs a valid access token
    publicToken, // the public token is enough (sign-in)
};

enum class Effect {
    writes, // runs in a write transaction, taking its turn among the writers
    reads,  // only reads: runs beside writers and other readers on one snapshot, and any write fails
};

struct CallDef {
    QString name;
    CallHandler handler;
    Access access = Access::session;
    Effect effect = Effect::writes;
};

const CallDef *findRpc(const QString &name);
const CallDef *findFunction(const QString &name);

struct RpcRegistration {
    RpcRegistration(const QString &name, CallHandler handler, Effect effect = Effect::writes);
};
struct FunctionRegistration {
    FunctionRegistration(const QString &name, CallHandler handler, Access access = Access::session);
};

// Helpers for reading parameters leniently but safely.
QString textParam(const QJsonObject &p, const QString &key);            // "" when absent or null
std::optional<QString> optTextParam(const QJsonObject &p, const QString &key);
