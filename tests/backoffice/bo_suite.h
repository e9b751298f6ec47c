/*
 * Starts one back-office process per suite and gives its tests request helpers that act as the
 * demo tenant's owner unless another token is passed. The process sits in a static pointer from
 * SetUpTestSuite to TearDownTestSuite. Before each test SetUp clears the faults first and signs in
 * second, so a fault left by an earlier test cannot spoil the sign-in. get and post hand back the
 * bare Reply, and checking its status is up to the caller.
 */
#pragma once
// One back-office process shared by the tests of a suite; faults are cleared before every test.
#include "support/backoffice_fixture.h"

#include <QJsonArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

// Readable failure output for lists of texts.
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

class BackOfficeSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        _bo = std::make_unique<testing_support::BackOfficeProcess>();
        _token.clear();
    }
    static void TearDownTestSuite() { _bo.reset(); }
    void SetUp() override
    {
        bo().clearFaults();
        _token = bo().signInDemo().access; // a test may expire or revoke tokens

    }

    static testing_support::BackOfficeProcess &bo() { return *_bo; }
    // The demo owner's access token.
    const QString &token() const { return _token; }

    testing_support::Reply get(const QString &pathAndQuery, const QString &bearer = {}) const
    {
        // An empty bearer stands for the demo owner's token, so get and post cannot express a
        // request without a token.
        return bo().request("GET", pathAndQuery.toStdString(), QJsonValue::Undefined, bearer.isEmpty() ? _token : bearer);
    }
    testing_support::Reply post(const QString &path, const QJsonValue &body, const QString &bearer = {},
                                const std::multimap<std::string, std::string> &headers = {}) const
    {
        return bo().request("POST", path.toStdString(), body, bearer.isEmpty() ? _token : bearer, headers);
    }

    static std::multimap<std::string, std::string> representation(bool object = false)
    {
        std::multimap<std::string, std::string> h{{"Prefer", "return=representation"}};
        if (object)
            h.emplace("Accept", "application/vnd.pgrst.object+json");
        return h;
    }

    // "a=b&c=d" with every value percent-encoded, as the client sends it.
    static QString query(const QList<std::pair<const char *, QString>> &params)
    {
        QString q;
        for (const auto &[k, v] : params) {
            if (!q.isEmpty())
                q += '&';
            // Only values are encoded, keys go out as written: {"id", "eq.a&b"} becomes
            // id=eq.a%26b, so the & cannot start another parameter.
            q += QString::fromLatin1(k) + '=' + QString::fromLatin1(QUrl::toPercentEncoding(v));
        }
        return q;
    }

    // Keeps one entry per row: a missing or null field gives an empty text. A body that is no
    // array, such as an error object, gives an empty list.
    static QStringList column(const testing_support::Reply &r, const char *key)
    {
        QStringList out;
        for (const QJsonValue &v : r.body.toArray())
            out << v.toObject().value(QLatin1String(key)).toVariant().toString();
        return out;
    }

private:
    // Static members of a base are shared by its derived fixtures; that works because googletest
    // runs suites one after another.
    static inline std::unique_ptr<testing_support::BackOfficeProcess> _bo;
    static inline QString _token;
};
