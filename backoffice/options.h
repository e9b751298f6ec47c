#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// PBKDF2 rounds of a stored password on a real server.
inline constexpr int kDefaultPasswordRounds = 100000;

// The PINs a written PIN pool holds.
inline constexpr int kPinPoolSize = 32;

struct Options {
    int port = 0; // 0: any free port
    QString dataDir = QStringLiteral("tarvo-backoffice-data");
    QString dbPath; // empty: <dataDir>/backoffice.sqlite; ":memory:" for a private in-memory database
    bool seedDemo = false;
    int seedOrders = 0; // past orders of the demo tenant, for measuring a long-used back office
    QString demoPassword;   // empty: generated when the demo tenant is seeded
    QString faultToken;     // empty: random
    QString publicToken = QStringLiteral("tarvo-guestx");
    int accessTokenSeconds = 3600;
    int passwordRounds = kDefaultPasswordRounds; // fewer only for tests, where hashing is most of a start
    QString pinPool;      // a file of demo PINs with their hashes (pin_pool.h); empty: drawn and hashed at seeding
    QString writePinPool; // makes such a file (of kPinPoolSize PINs) and exits

};

// Parses the command line; an error text when it does not parse.
std::optional<QString> parseOptions(const QStringList &args, Options &out);
extern const char kUsage[];
