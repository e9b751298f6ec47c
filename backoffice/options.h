#pragma once
#include <QString>
#include <QStringList>
#include <optional>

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
};

// Parses the command line; an error text when it does not parse.
std::optional<QString> parseOptions(const QStringList &args, Options &out);
extern const char kUsage[];
