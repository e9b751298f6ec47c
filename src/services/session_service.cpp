/*
 * Moves a till between signed out, locked and unlocked, and keeps the tokens, account and operator
 * that go with each stage. boot restores a saved session as far as the lock screen; login gets one
 * from the server; unlock checks a PIN with the server, or against the remembered PINs when no
 * server answers. The token provider and refresher handed to Api lead into one shared refresh, and
 * a refused refresh ends the session. Almost every step is a coroutine, so code after a co_await
 * checks again that the session, operator or service it started with is still the current one.
 * Stage changes go through _go, which tells listeners.
 */
#include "services/session_service.h"

#include "core/api.h"
#include "core/background.h"
#include "core/clock.h"
#include "core/ids.h"
#include "core/pin_hash.h"
#include "core/json_values.h"
#include "core/sales_ledger_db.h"
#include "core/secure_box.h"
#include "core/store.h"

#include <QDir>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <QCoroFuture>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The first three are keys in the SecureBox. kAccountKey names a document in the LocalStore, and
// since keysToKeep does not list it, it is not among what a sign-out keeps.
const QString kSession = u"session"_s;
const QString kDeviceToken = u"device_token"_s;
const QString kDeviceSalt = u"device_salt"_s;
const QString kAccountKey = u"account"_s;

// Local time in ISO form with whole seconds; boot parses the same form back when it restores the
// expiry.
QString localIso(const QDateTime &t)
{
    return t.toLocalTime().toString(Qt::ISODate);
}

Account accountOf(const QJsonObject &json)
{
    Account a;
    a.json = json;
    return a;
}

// Strict on purpose: a missing key, a null, a 1 or the text "true" all count as false.
bool isTrue(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)) == QJsonValue(true);
}

// Folds an empty text into "none", so callers have one test for an unusable token or id.
std::optional<QString> nonEmpty(std::optional<QString> v)
{
    if (v && !v->isEmpty())
        return v;
    return std::nullopt;
}

bool validDeviceToken(const std::optional<QString> &token)
{
    return token && isUrlSafeText(*token, 16, 64);
}

// The payload of a JSON Web Token, or an empty map when the text is not one.
QJsonObject jwtPayload(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return {};
    // Token segments come without base64 padding, so it is put back up to a multiple of four: a
    // segment of 22 characters gets two "=".
    QByteArray b64 = parts.at(1).toLatin1();
    while (b64.size() % 4 != 0)
        b64.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::Base64UrlEncoding
                                                               | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    // Bytes that are not valid UTF-8 give an empty payload here; text that is not a JSON object
    // does so at the parse below. expiryOf then falls back to expires_in.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return {};
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The access token's expiry: its own "exp", else expires_in seconds from now, else an hour.
QDateTime expiryOf(const QString &accessToken, const QJsonObject &answer)
{
    const qint64 exp = intOf(jwtPayload(accessToken).value(u"exp"_s));
    // An "exp" of zero or less counts as absent. It is seconds since the epoch, an absolute time,
    // while expires_in below is counted from now.
    if (exp >= 1)
        return QDateTime::fromSecsSinceEpoch(exp).toLocalTime();
    const QJsonValue expiresIn = answer.value(u"expires_in"_s);
    return Clock::now().addSecs(expiresIn.isDouble() ? intOf(expiresIn) : 3600);
}

QJsonObject sessionEntry(const QString &access, const QString &refresh, const QDateTime &expiresAt)
{
    return QJsonObject{{u"access_token"_s, access},
                       {u"refresh_token"_s, refresh},
                       {u"expires_at"_s, localIso(expiresAt)}};
}

// Turns a failed sign-in into the operator's text and a Refusal kind. The 429 status is looked at
// before the body's code, so a lockout is reported as one whatever code comes with it; a code that
// is neither "invalid" nor "unconfirmed" ends in the general error text.
ActionResult loginRefusal(const ApiException &e)
{
    const QJsonObject body = objectOf(e.body);
    if (e.status == 429) {
        const QJsonValue error = body.value(u"error"_s);
        if (error.isString() && !error.toString().isEmpty())
            return ActionResult::refused(error.toString(), Refusal::lockedOut);
        return ActionResult::refused(u"محاولات كثيرة — حاول لاحقاً"_s, Refusal::lockedOut);
    }
    const QString code = textOrNone(body.value(u"code"_s)).value_or(QString());
    if (code == u"invalid"_s) {
        QString text = u"البريد أو كلمة المرور غير صحيحة"_s;
        const QJsonValue remaining = body.value(u"remaining"_s);
        // The count of tries left is added only when the server sent a number.
        if (remaining.isDouble())
            text += u" — باقي "_s + QString::number(intOf(remaining)) + u" محاولة من هذا الجهاز"_s;
        return ActionResult::refused(text, Refusal::wrongSecret);
    }
    if (code == u"unconfirmed"_s)
        return ActionResult::refused(u"البريد غير مفعّل — افتح رسالة التفعيل في بريدك"_s, Refusal::unconfirmed);
    return ActionResult::refused(friendlyError(e));
}

// retry_after is read first: while the device is paused, the wait is shown and not the tries left.
ActionResult pinRefusal(const QJsonObject &row)
{
    const qint64 retryAfter = intOf(row.value(u"retry_after"_s));
    // Seconds are rounded up to whole minutes, so the text never promises too short a wait: 60
    // gives 1, 61 gives (61 + 59) / 60 = 2.
    if (retryAfter >= 1)
        return ActionResult::refused(u"تم إيقاف الدخول من هذا الجهاز بعد 10 محاولات خاطئة — حاول بعد "_s
                                         + QString::number((retryAfter + 59) / 60) + u" دقيقة"_s,
                                     Refusal::lockedOut);
    const QJsonValue remaining = row.value(u"remaining"_s);
    if (remaining.isDouble())
        return ActionResult::refused(u"رمز PIN غير صحيح • باقي "_s + QString::number(intOf(remaining)) + u" محاولة"_s,
                                     Refusal::wrongSecret);
    return ActionResult::refused(u"رمز PIN غير صحيح"_s, Refusal::wrongSecret);
}

// Statuses that mean no server answered: the PIN is then checked against the remembered ones.
bool noServer(int status)
{
    return status == 0 || status == 502 || status == 503 || status == 504;
}

// Sent with auth off because the token provider is _validToken, which may itself be waiting for
// this very refresh.
Api::SendOptions refreshRequest(const QString &refreshToken)
{
    Api::SendOptions o;
    o.query = {{u"grant_type"_s, u"refresh_token"_s}};
    o.json = QJsonObject{{u"refresh_token"_s, refreshToken}};
    o.auth = false;
    o.timeout = std::chrono::seconds(15);
    return o;
}

// Sign-out with the session being ended, not through the token provider: no refresh just to end it.
Api::SendOptions logoutRequest(const QString &accessToken)
{
    Api::SendOptions o;
    o.auth = false;
    o.headers = {{"authorization", "Bearer " + accessToken.toUtf8()}};
    o.json = QJsonObject(); // a POST with a body length, so the server does not wait for one
    o.timeout = std::chrono::seconds(6);
    return o;
}

// Asks for no name, which is why refreshOperator carries the name over from the current operator.
Api::SelectOptions profileQuery(const QString &empId)
{
    Api::SelectOptions s;
    s.columns = u"role,permissions,is_active,branch_id"_s;
    s.filters = {{u"id"_s, u"eq."_s + empId}};
    s.limit = 1;
    return s;
}

// The address is trimmed and lowercased so that typing habits don't matter; the password goes out
// exactly as typed.
QJsonObject loginParams(const QString &email, const QString &password)
{
    return QJsonObject{{u"email"_s, email.trimmed().toLower()}, {u"password"_s, password}};
}

QJsonObject verifyParams(const QString &hash, const QString &device)
{
    return QJsonObject{{u"p_hash"_s, hash}, {u"p_device"_s, device}};
}

QJsonObject hashParams(const QString &hash)
{
    return QJsonObject{{u"p_hash"_s, hash}};
}

// The store keys a sign-out keeps: the receipt printer and, unless pending sales are discarded, each
// tenant's sales (its ledger database, or a document not moved into one yet) holding an unsent sale together
// with that tenant's device document.
QCoro::Task<QSet<QString>> keysToKeep(const LocalStore &store, bool discardPending)
{
    QSet<QString> keep{u"printer"_s};
    if (discardPending)
        co_return keep;
    QStringList names;
    try {
        names = store.names();
    } catch (const std::exception &) {
        co_return keep;
    }
    // A sales document that could not be read may have held unsent sales: its copy stays, and with it
    // the tenant's invoice numbering.
    for (const QString &name : store.setAsideNames()) {
        if (name.startsWith(u"sales_"_s)) {
            keep.insert(name);
            keep.insert(u"device_"_s + name.mid(6));
        }
    }
    // The ledgers kept as databases: one that can't be read may hold unsent sales too. Asked on a
    // worker: a ledger another process is writing makes the question wait its turn.
    QFuture<QStringList> holding = QtConcurrent::run([dir = store.dir()] {
        QStringList found;
        // From "sales_t1.db", chopped(3) leaves the store key "sales_t1" and mid(6) the tenant
        // "t1".
        for (const QString &file : QDir(dir).entryList({u"sales_*.db"_s}, QDir::Files))
            if (SalesLedgerDb::holdsUnsent(dir, file.chopped(3).mid(6)).value_or(false))
                found.append(file.chopped(3));
        return found;
    });
    const QStringList held = co_await holding;
    for (const QString &name : held) {
        // The ledger and the device document are kept as a pair: "sales_t1" also keeps
        // "device_t1", which holds the tenant's invoice numbering.
        keep.insert(name);
        keep.insert(u"device_"_s + name.mid(6));
    }
    for (const QString &name : names) {
        if (!name.startsWith(u"sales_"_s))
            continue;
        for (const QJsonValue &record : store.readList(name).value_or(QJsonArray())) {
            // Anything but "synced" counts as unsent, a record without a status included. One such
            // record is enough to keep the whole document, hence the break.
            if (record.isObject() && textOrNone(record.toObject().value(u"status"_s)) != u"synced"_s) {
                keep.insert(name);
                keep.insert(u"device_"_s + name.mid(6));
                break;
            }
        }
    }
    co_return keep;
}

} // namespace

QString toString(SessionStage stage)
{
    switch (stage) {
    case SessionStage::booting: return u"SessionStage.booting"_s;
    case SessionStage::signedOut: return u"SessionStage.signedOut"_s;
    case SessionStage::needsWebSetup: return u"SessionStage.needsWebSetup"_s;
    case SessionStage::needsAdminPin: return u"SessionStage.needsAdminPin"_s;
    case SessionStage::locked: return u"SessionStage.locked"_s;
    case SessionStage::unlocked: return u"SessionStage.unlocked"_s;
    }
    // Reached only by a value outside the enumerators above.
    return QString();
}

SessionService::SessionService(Api *api, SecureBox *box, LocalStore *store, QObject *parent)
    : QObject(parent), _api(api), _box(box), _store(store), _pins(box), _lastActivity(Clock::now())
{
}

// Both callbacks capture this, so they are taken back before the object goes; Api would otherwise
// call into a destroyed service.
SessionService::~SessionService()
{
    if (_api) {
        _api->setTokenProvider({});
        _api->setRefresher({});
    }
}

// The stage is set before the signal, so a slot that reads it sees the new one. The signal goes
// out even when the stage is the same as before.
void SessionService::_go(SessionStage stage)
{
    _stage = stage;
    emit changed();
}

std::optional<QString> SessionService::_tenantId() const
{
    return _account ? _account->tenantId() : std::nullopt;
}

// Sets up the device's identity first, then the token callbacks, then the saved session. The
// device id and the salt must be in place before a PIN can be hashed, checked or sent.
QCoro::Task<> SessionService::boot(Refresh accountRefresh)
{
    std::optional<QString> token = co_await _box->get(kDeviceToken);
    // A stored token that is missing or malformed is replaced and saved, so later starts send the
    // same id.
    if (!validDeviceToken(token)) {
        token = randomToken(18);
        co_await _box->set(kDeviceToken, token);
    }
    _api->setDeviceId(*token);

    std::optional<QString> salt = co_await _box->get(kDeviceSalt);
    if (!salt || salt->isEmpty()) {
        salt = randomToken(24);
        co_await _box->set(kDeviceSalt, salt);
    }
    _pins.setDeviceSalt(*salt);

    // Harmless before a session is loaded: without tokens _validToken gives none and _doRefresh
    // gives false.
    _api->setTokenProvider([this] { return _validToken(); });
    _api->setRefresher([this] { return _doRefresh(true); });

    const std::optional<QJsonObject> session = co_await _box->getJson(kSession);
    const std::optional<QString> refresh =
        session ? nonEmpty(textOrNone(session->value(u"refresh_token"_s))) : std::nullopt;
    // The refresh token decides whether there is a session to restore; a saved access token alone
    // still leads to signedOut.
    if (!refresh) {
        _go(SessionStage::signedOut);
        co_return;
    }
    _accessToken = textOrNone(session->value(u"access_token"_s));
    _refreshToken = refresh;
    const QDateTime expires = QDateTime::fromString(textOrNone(session->value(u"expires_at"_s)).value_or(QString()),
                                                    Qt::ISODate);
    // A missing or unreadable expiry becomes "unknown", and _validToken then hands the access
    // token out without refreshing it first.
    _expiresAt = expires.isValid() ? std::optional<QDateTime>(expires) : std::nullopt;
    // Read before the stage changes: the tenant id in it is what an offline unlock checks the
    // remembered PINs against.
    const std::optional<QJsonObject> stored = _store->readMap(kAccountKey);
    if (stored)
        _account = accountOf(*stored);
    _go(SessionStage::locked);
    // Marks the refresh as still owed. With any choice but atOnce it waits for a later
    // startAccountRefresh call.
    _refreshLeft = true;
    if (accountRefresh == Refresh::atOnce)
        startAccountRefresh();
}

void SessionService::startAccountRefresh()
{
    // The exchange makes this happen once per boot: the first call uses up the flag, even when
    // there is no refresh token, and later calls return here.
    if (!std::exchange(_refreshLeft, false) || !_refreshToken)
        return;
    background::spawn(u"account refresh"_s, this, [this] { return refreshAccount(); });
}

QCoro::Task<std::optional<QString>> SessionService::_validToken()
{
    if (!_accessToken)
        co_return std::nullopt;
    // The refresh's result is not looked at. If it failed without a refusal the old token is still
    // returned; if it was refused, _endSession has cleared the token and the caller gets none.
    if (_expiresAt && Clock::now().secsTo(*_expiresAt) < refreshMargin.count())
        co_await _doRefresh(false);
    // A copy: QCoro moves from a non-const lvalue handed to co_return.
    const std::optional<QString> token = _accessToken;
    co_return token;
}

QCoro::Task<bool> SessionService::_doRefresh(bool force)
{
    if (!_refreshToken)
        co_return false;
    // Only a forced call, the one Api makes through the refresher, renews a token that still has
    // more than the margin left.
    if (!force && _expiresAt && Clock::now().secsTo(*_expiresAt) > refreshMargin.count())
        co_return true;
    // Callers that arrive during a refresh share its result, so the same refresh token is not sent
    // twice at once.
    co_return co_await _refreshFlight.run(u"refresh"_s, [this] { return _refreshNow(); });
}

QCoro::Task<bool> SessionService::_refreshNow()
{
    // A copy, since _refreshToken may be replaced or cleared during the await. Comparing the two
    // afterwards shows whether the answer still belongs to this session. The caller has checked
    // that there is a token.
    const QString sent = *_refreshToken;
    bool refused = false;
    try {
        const QJsonValue answer =
            co_await _api->send(QByteArray("POST"), u"/auth/v1/token"_s, refreshRequest(sent));
        // A sign-out or another sign-in while this was in flight: its answer no longer belongs here.
        if (_refreshToken != sent)
            co_return false;
        const QJsonObject obj = objectOf(answer);
        // An answer without an access token changes nothing: the current tokens stay and the
        // refresh counts as failed.
        if (!nonEmpty(textOrNone(obj.value(u"access_token"_s))))
            co_return false;
        co_await _saveTokens(obj);
        co_return true;
    } catch (const ApiException &e) {
        refused = e.status == 400 || e.status == 401 || e.status == 403;
    } catch (...) {
    }
    // Only a refusal ends the session; no answer, 5xx and the rest leave it as it was.
    if (refused && _refreshToken == sent)
        co_await _endSession();
    co_return false;
}

// Unlike logout, this leaves the account and the stored documents alone. The tokens and the
// operator are cleared before the first co_await, so nothing that runs during the writes below can
// still use them.
QCoro::Task<> SessionService::_endSession()
{
    _accessToken.reset();
    _refreshToken.reset();
    _expiresAt.reset();
    _operator.reset();
    _stopIdleTimer();
    co_await _box->setJson(kSession, std::nullopt);
    // The remembered PINs go with the session: they must not unlock whoever signs in next.
    co_await _pins.forget();
    _go(SessionStage::signedOut);
}

// Expects an answer with a non-empty access_token; both callers check that first, and the
// dereference below relies on it.
QCoro::Task<> SessionService::_saveTokens(QJsonObject answer)
{
    _accessToken = textOrNone(answer.value(u"access_token"_s));
    // The server need not send a new refresh token; the one in use then stays valid here and is
    // saved again.
    if (auto refresh = nonEmpty(textOrNone(answer.value(u"refresh_token"_s))))
        _refreshToken = refresh;
    _expiresAt = expiryOf(_accessToken.value_or(QString()), answer);
    co_await _box->setJson(kSession, sessionEntry(*_accessToken, _refreshToken.value_or(QString()), *_expiresAt));
}

QCoro::Task<ActionResult> SessionService::login(QString email, QString password)
{
    QJsonValue answer;
    try {
        answer = co_await _api->callFunction(u"auth-login"_s, loginParams(email, password), false,
                                   std::chrono::seconds(25));
    } catch (const ApiException &e) {
        co_return loginRefusal(e);
    } catch (...) {
        co_return ActionResult::refused(friendlyError(std::current_exception()));
    }
    const QJsonObject obj = objectOf(answer);
    // Checked before anything is saved, so an unusable answer leaves no half session behind.
    if (!nonEmpty(textOrNone(obj.value(u"access_token"_s))))
        co_return ActionResult::refused(u"تعذر الدخول"_s);
    co_await _saveTokens(obj);
    co_return co_await _afterLogin();
}

QCoro::Task<ActionResult> SessionService::_afterLogin()
{
    try {
        // Throwing is asked for here so that a failed account read reaches the catch below and is
        // shown, instead of being passed over as it is for a background refresh.
        co_await refreshAccount(true);
        const QJsonObject status = rpcRow(co_await _api->rpc(u"app_pin_status"_s));
        // Settings and onboarding must both be reported as done, or the web setup comes first.
        // Only after that does the admin PIN decide between the lock screen and creating one.
        if (isTrue(status, "has_settings") && isTrue(status, "onboarded"))
            _go(isTrue(status, "has_admin_pin") ? SessionStage::locked : SessionStage::needsAdminPin);
        else
            _go(SessionStage::needsWebSetup);
        co_return ActionResult();
    } catch (...) {
        // The tokens stay saved: a restart boots into the lock screen.
        co_return ActionResult::refused(friendlyError(std::current_exception()));
    }
}

QCoro::Task<std::optional<Account>> SessionService::refreshAccount(bool throwErrors)
{
    // Started without waiting (after a sign-in, at a start): the service may be gone when it resumes.
    const QPointer<SessionService> self(this);
    QJsonObject row;
    try {
        row = rpcRow(co_await _api->rpc(u"my_account"_s));
    } catch (...) {
        if (throwErrors)
            throw;
        // A quiet failure returns the account already known, so being offline does not look like
        // having no account.
        co_return self ? std::optional<Account>(_account) : std::nullopt;
    }
    // An empty row is not taken as an account; the one in memory and on disk stays.
    if (!self || row.isEmpty())
        co_return std::nullopt;
    // Taken before _account is overwritten, to see whether the tenant changed.
    const std::optional<QString> previous = _tenantId();
    _account = accountOf(row);
    co_await _store->write(kAccountKey, row);
    if (!self)
        co_return std::nullopt;
    // PINs remembered for one tenant must not outlive a move to another. With no earlier tenant,
    // as after a first sign-in, nothing is forgotten.
    if (previous && previous != _account->tenantId())
        co_await _pins.forget();
    emit changed();
    co_return std::optional<Account>(_account);
}

QCoro::Task<> SessionService::refreshOperator()
{
    if (_stage != SessionStage::unlocked || !_operator || !nonEmpty(_operator->empId))
        co_return;
    // Copied because _operator may be reset or replaced while the query runs; the check after the
    // await compares against this id.
    const QString empId = *_operator->empId;
    try {
        const QList<QJsonObject> rows =
            co_await _api->select(u"employee_profiles"_s, profileQuery(empId));
        if (_stage != SessionStage::unlocked || !_operator || _operator->empId != empId)
            co_return;
        // A deleted profile and a deactivated one both lock the till. A row without is_active does
        // not, since only an explicit false counts.
        if (rows.isEmpty() || rows.first().value(u"is_active"_s) == QJsonValue(false)) {
            lock();
            co_return;
        }
        const QJsonObject &row = rows.first();
        Operator next;
        next.role = normalizeRole(textOrNone(row.value(u"role"_s)));
        next.empId = empId;
        next.empName = _operator->empName;
        next.permissions = objectOf(row.value(u"permissions"_s));
        next.branchId = textOrNone(row.value(u"branch_id"_s));
        // Nothing is signalled when role, permissions and branch came back the same.
        if (next == *_operator)
            co_return;
        _operator = next;
        emit changed();
    } catch (...) {
        // The last good operator stays.
    }
}

QCoro::Task<> SessionService::logout(bool discardPending)
{
    // Worked out first, while the ledgers are still in place to be asked about unsent sales.
    const QSet<QString> keep = co_await keysToKeep(*_store, discardPending);
    // A courtesy to the server, limited to six seconds by logoutRequest; whatever comes of it, the
    // local sign-out goes on.
    if (_accessToken) {
        try {
            co_await _api->send(QByteArray("POST"), u"/auth/v1/logout"_s, logoutRequest(*_accessToken));
        } catch (...) {
            // Signing out works without a network.
        }
    }
    _accessToken.reset();
    _refreshToken.reset();
    _expiresAt.reset();
    _operator.reset();
    _account.reset();
    _stopIdleTimer();
    co_await _box->setJson(kSession, std::nullopt);
    co_await _pins.forget();
    // A file still open can't be removed everywhere, and a write still due would make it anew.
    if (_closeData)
        co_await _closeData();
    try {
        _store->wipe(keep);
    } catch (const std::exception &) {
        // A folder that can't be listed has nothing to wipe.
    }
    _go(SessionStage::signedOut);
}

QCoro::Task<ActionResult> SessionService::unlock(QString pin)
{
    // Asked before hashing and before the server, so a pause earned by wrong offline tries holds
    // for online ones too.
    const std::optional<QString> paused = co_await _pins.lockedOutText();
    if (paused)
        co_return ActionResult::refused(*paused, Refusal::lockedOut);
    const QString hash = co_await hashPinInBackground(pin);
    QJsonObject row;
    bool offline = false;
    try {
        row = rpcRow(co_await _api->rpc(u"verify_app_pin_v2"_s, verifyParams(hash, _api->deviceId())));
    } catch (const ApiException &e) {
        // A server that answered has the last word: a 401 or a 500 is refused here and does not
        // open the offline way. Status 0, 502, 503 and 504, or an error that is no ApiException,
        // do.
        if (!noServer(e.status))
            co_return ActionResult::refused(friendlyError(e));
        offline = true;
    } catch (...) {
        offline = true;
    }
    if (offline) {
        const ActionResult offlineResult = co_await _unlockOffline(hash);
        co_return offlineResult;
    }
    if (!isTrue(row, "ok"))
        co_return pinRefusal(row);
    const Operator op = Operator::fromJson(row);
    // Remembered with the tenant on each online success, which is what makes a later offline
    // unlock with this PIN possible.
    co_await _pins.remember(hash, op, _tenantId());
    co_await _pins.clearAttempts();
    _unlocked(op);
    co_return ActionResult();
}

// check fills op only for use on success; on a refusal its result, text and kind included, is
// passed on unchanged.
QCoro::Task<ActionResult> SessionService::_unlockOffline(QString pinHash)
{
    Operator op;
    const ActionResult checked = co_await _pins.check(pinHash, _tenantId(), op);
    if (!checked)
        co_return checked;
    _unlocked(op);
    co_return ActionResult();
}

QCoro::Task<ActionResult> SessionService::setAdminPin(QString pin)
{
    const QString hash = co_await hashPinInBackground(pin);
    try {
        // The server must accept the PIN before it is remembered here, so a failed call leaves no
        // PIN that works only on this device.
        co_await _api->rpc(u"set_initial_admin_pin"_s, hashParams(hash));
    } catch (...) {
        co_return ActionResult::refused(friendlyError(std::current_exception()));
    }
    const Operator admin = Operator::admin();
    co_await _pins.remember(hash, admin, _tenantId());
    _unlocked(admin);
    co_return ActionResult();
}

// The last step of online unlock, offline unlock and first PIN alike. Activity is reset before the
// timer starts; otherwise the time spent locked would count as idle and the first tick could lock
// again.
void SessionService::_unlocked(const Operator &op)
{
    _operator = op;
    _lastActivity = Clock::now();
    // Drops a timer left from an earlier unlock, so two never run side by side.
    _stopIdleTimer();
    _idleTimer = new QTimer(this);
    _idleTimer->setInterval(idleTick);
    connect(_idleTimer, &QTimer::timeout, this, &SessionService::checkIdle);
    _idleTimer->start();
    _go(SessionStage::unlocked);
}

void SessionService::_stopIdleTimer()
{
    if (!_idleTimer)
        return;
    _idleTimer->stop();
    // Deleted later, not at once: the call may come from the timer's own timeout, through
    // checkIdle and lock.
    _idleTimer->deleteLater();
    _idleTimer = nullptr;
}

void SessionService::lock()
{
    if (_stage != SessionStage::unlocked)
        return;
    // While something holds the lock off, the request is only noted; the operator stays, and
    // releaseLock carries it out.
    if (_lockHolds > 0) {
        _lockWaiting = true;
        return;
    }
    _operator.reset();
    _stopIdleTimer();
    _go(SessionStage::locked);
}

void SessionService::holdLock()
{
    ++_lockHolds;
}

void SessionService::releaseLock()
{
    // A release without a hold is ignored, so the count never goes below zero. With two holds and
    // a lock waiting, the first release (2 to 1) returns here and the second (1 to 0) locks.
    if (_lockHolds == 0 || --_lockHolds > 0)
        return;
    // The flag is cleared before locking, so one waiting request locks once.
    if (std::exchange(_lockWaiting, false))
        lock();
}

void SessionService::touch()
{
    _lastActivity = Clock::now();
}

// Takes the time away from the caller, because the idle timer may not have ticked while the app
// was suspended. Exactly idleLimit does not lock yet.
void SessionService::onResume(std::chrono::milliseconds away)
{
    if (away > idleLimit)
        lock();
}

// Runs on every idleTick, so the lock can come up to about one tick after the limit has passed.
// Under a hold, repeated ticks only set the same waiting flag.
void SessionService::checkIdle()
{
    if (_stage == SessionStage::unlocked
        && _lastActivity.msecsTo(Clock::now()) > std::chrono::duration_cast<std::chrono::milliseconds>(idleLimit).count())
        lock();
}
