/*
 * Turns the command line into an Options value, reading the arguments once from left to right and
 * writing each accepted value straight into the caller's struct. The first problem ends the parse
 * with an error text, and whatever was stored before it stays, so the struct is only to be used
 * when no text comes back. An option given twice keeps its last value.
 */
#include "options.h"

const char kUsage[] =
    "usage: tarvo-backoffice [--port N] [--data DIR] [--db PATH|:memory:] [--seed-demo]\n"
    "                        [--seed-orders N] [--demo-password P] [--fault-token T] [--public-token T]\n"
    "                        [--password-rounds N] [--pin-pool FILE]\n"
    "       tarvo-backoffice --write-pin-pool FILE\n";

std::optional<QString> parseOptions(const QStringList &args, Options &o)
{
    // args[0] is the program's own name.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Hands out the next argument and moves i onto it, so the loop's own step then passes over
        // the value. At the end of the list it gives nothing and leaves i alone.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (a == QLatin1String("--seed-demo")) {
            o.seedDemo = true;
            continue;
        }
        // The value is taken before the name is looked at, so flags without a value must be
        // handled above this line. A last argument "--foo" is therefore answered with "needs a
        // value", while "--foo x" is an unknown option. A value may itself look like an option:
        // "--data --seed-demo" sets the directory to "--seed-demo".
        const std::optional<QString> v = value();
        if (!v)
            return QStringLiteral("%1 needs a value").arg(a);
        if (a == QLatin1String("--port")) {
            bool ok = false;
            // toInt gives 0 for text that is no number, and 0 is a valid port here, so only ok
            // tells "abc" from "0".
            o.port = v->toInt(&ok);
            if (!ok || o.port < 0 || o.port > 65535)
                return QStringLiteral("bad port: %1").arg(*v);
        } else if (a == QLatin1String("--data")) {
            o.dataDir = *v;
        } else if (a == QLatin1String("--db")) {
            o.dbPath = *v;
        } else if (a == QLatin1String("--seed-orders")) {
            bool ok = false;
            o.seedOrders = v->toInt(&ok);
            if (!ok || o.seedOrders < 0 || o.seedOrders > 1000000)
                return QStringLiteral("bad order count: %1").arg(*v);
        } else if (a == QLatin1String("--password-rounds")) {
            bool ok = false;
            o.passwordRounds = v->toInt(&ok);
            if (!ok || o.passwordRounds < 1 || o.passwordRounds > 10000000)
                return QStringLiteral("bad password rounds: %1").arg(*v);
        } else if (a == QLatin1String("--pin-pool")) {
            o.pinPool = *v;
        } else if (a == QLatin1String("--write-pin-pool")) {
            o.writePinPool = *v;
        } else if (a == QLatin1String("--demo-password")) {
            if (v->size() < 8)
                return QStringLiteral("the demo password needs at least 8 characters");
            o.demoPassword = *v;
        } else if (a == QLatin1String("--fault-token")) {
            if (v->size() < 16)
                return QStringLiteral("the fault token needs at least 16 characters");
            o.faultToken = *v;
        } else if (a == QLatin1String("--public-token")) {
            if (v->isEmpty())
                return QStringLiteral("the public token must not be empty");
            o.publicToken = *v;
        } else {
            return QStringLiteral("unknown option %1").arg(a);
        }
    }
    return std::nullopt;
}
