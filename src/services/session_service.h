#pragma once
#include "core/action_result.h"
#include "core/layer_export.h"
#include "core/permissions.h"
#include "core/single_flight.h"
#include "data/account.h"
#include "services/offline_pins.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

class Api;
class LocalStore;
class QTimer;
class SecureBox;

// What the root screen shows, in this order.
enum class SessionStage { booting, signedOut, needsWebSetup, needsAdminPin, locked, unlocked };
// "SessionStage." followed by the value's name.
QString toString(SessionStage stage);

// Who is signed in and what the root screen shows: sign-in, the tokens and their refresh, the tenant
// account, the operator behind the PIN lock, offline unlock and the idle lock, sign-out.
class TARVO_SERVICES_EXPORT SessionService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds refreshMargin{60};
    static constexpr std::chrono::minutes idleLimit{30};
    static constexpr std::chrono::seconds idleTick{60};

    SessionService(Api *api, SecureBox *box, LocalStore *store, QObject *parent = nullptr);
    ~SessionService() override;

    // Whether boot starts the refresh of a restored session's account at once, or leaves it for
    // startAccountRefresh() (a start whose first frame should not wait for the network).
    enum class Refresh { atOnce, later };
    // Prepares the device identity, hands Api the token callbacks and restores a stored session (locked).
    QCoro::Task<> boot(Refresh refresh = Refresh::atOnce);
    // Starts the account refresh that boot left for later; nothing when none is left.
    void startAccountRefresh();
    // Refused with the Arabic text to show; wrong, locked out or unconfirmed say so by their kind.
    QCoro::Task<ActionResult> login(QString email, QString password);
    QCoro::Task<std::optional<Account>> refreshAccount(bool throwErrors = false);
    // Re-reads the operator's employee profile; locks when it is gone or inactive. Never fails.
    QCoro::Task<> refreshOperator();
    // Keeps the receipt printer and, unless discardPending, every tenant's unsent sales with their numbering.
    QCoro::Task<> logout(bool discardPending = false);
    // Closes what holds the data folder's files open (the tenant's databases): a sign-out runs it before
    // it removes them.
    void setDataCloser(std::function<QCoro::Task<>()> closeData) { _closeData = std::move(closeData); }

    // PIN lock. A refusal carries the text for the PIN screen; a wrong PIN or a lock-out says so by its kind.
    QCoro::Task<ActionResult> unlock(QString pin);
    QCoro::Task<ActionResult> setAdminPin(QString pin);
    void lock();
    // While held, a lock (the idle lock, a long time away, the operator gone) waits and happens when the
    // last hold ends, unless the session has left the unlocked stage by then: for a step that must not be
    // cut off halfway, such as deleting the account.
    void holdLock();
    void releaseLock();
    // Records activity now (every pointer or key press).
    void touch();
    // Locks after more than 30 minutes away.
    void onResume(std::chrono::milliseconds away);
    // The idle timer's tick: locks after more than 30 minutes without activity.
    void checkIdle();

    SessionStage stage() const { return _stage; }
    const std::optional<Account> &account() const { return _account; }
    const std::optional<Operator> &activeOperator() const { return _operator; }
    const std::optional<QDateTime> &expiresAt() const { return _expiresAt; }
    const QString &deviceSalt() const { return _pins.deviceSalt(); }
    bool idleTimerRunning() const { return _idleTimer != nullptr; }

signals:
    void changed();

private:
    void _go(SessionStage stage);
    QCoro::Task<std::optional<QString>> _validToken();
    QCoro::Task<bool> _doRefresh(bool force);
    QCoro::Task<bool> _refreshNow();
    QCoro::Task<> _saveTokens(QJsonObject answer);
    QCoro::Task<> _endSession();
    QCoro::Task<ActionResult> _afterLogin();
    QCoro::Task<ActionResult> _unlockOffline(QString pinHash);
    void _unlocked(const Operator &op);
    void _stopIdleTimer();
    std::optional<QString> _tenantId() const;

    QPointer<Api> _api;
    SecureBox *_box;
    LocalStore *_store;
    SessionStage _stage = SessionStage::booting;
    std::optional<Account> _account;
    std::optional<Operator> _operator;
    std::optional<QString> _accessToken;
    std::optional<QString> _refreshToken;
    std::optional<QDateTime> _expiresAt;
    SingleFlight<bool> _refreshFlight;
    OfflinePins _pins;
    QDateTime _lastActivity;
    QTimer *_idleTimer = nullptr;
    int _lockHolds = 0;
    bool _lockWaiting = false;
    std::function<QCoro::Task<>()> _closeData;
    // A restored session's account refresh that boot left for later.
    bool _refreshLeft = false;
};
