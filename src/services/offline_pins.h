#pragma once
#include "core/action_result.h"
#include "core/permissions.h"

#include <QDateTime>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <optional>

class SecureBox;

// PINs that once unlocked online on this device, so it can be unlocked without a network for a while,
// and the count of wrong offline tries. Only salted keys are kept, never a PIN or its server hash.
// A remembered PIN belongs to the tenant it unlocked: it never opens another business's session.
class OfflinePins {
public:
    static constexpr int maxTries = 10;
    static constexpr int maxAgeDays = 30;
    static constexpr std::chrono::seconds lockOut{1800};

    explicit OfflinePins(SecureBox *box);

    void setDeviceSalt(QString salt) { _salt = std::move(salt); }
    const QString &deviceSalt() const { return _salt; }

    // The refusal text while the device is locked out after too many wrong offline tries, else none.
    QCoro::Task<std::optional<QString>> lockedOutText();
    // Records (or refreshes) a PIN after an online unlock, for this tenant.
    QCoro::Task<> remember(QString pinHash, Operator op, std::optional<QString> tenantId);

    // The offline check of a PIN hash for the current tenant: done when it unlocks, with `unlocked` set to
    // the remembered operator, else refused; a refusal counts as a wrong try.
    QCoro::Task<ActionResult> check(QString pinHash, std::optional<QString> tenantId, Operator &unlocked);

    QCoro::Task<> clearAttempts();
    // Forgets every remembered PIN (sign-out, a session that ended, another tenant's account).
    QCoro::Task<> forget();

private:
    QCoro::Task<int> _bumpAttempts();

    SecureBox *_box;
    QString _salt;
    // Wrong tries and the lock-out of this run, as last counted (the store holds the same when it works).
    int _tries = 0;
    std::optional<QDateTime> _until;
};
