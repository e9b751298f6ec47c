/*
 * Puts a till's client objects against a real back office process, so a derived test drives the
 * services through `api` and `store` and then checks the outcome on the server. SetUp signs in
 * first, because the token provider and the direct reads both use the token it stores. The read
 * and write helpers go through bo.request and not through the Api, so a check does not depend on
 * the client code under test. A derived SetUp has to run this one before it builds a service.
 */
#pragma once
// A till's services against the development back office: the demo café, signed in, with a device token.
#include "core/api.h"
#include "core/store.h"
#include "support/backoffice_fixture.h"
#include "support/einvoice_profile.h"
#include "support/run_task.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class ServerCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        tokens = bo.signInDemo();
        api = std::make_unique<Api>(bo.base(), bo.caCerts());
        // A named copy: GCC 12 moves from a member named in co_return.
        api->setTokenProvider([this]() -> QCoro::Task<std::optional<QString>> {
            const QString token = tokens.access;
            co_return token;
        });
        api->setDeviceId(QStringLiteral("till-token-0123456789abcd"));
        store = LocalStore::openAt(dir.path() + QStringLiteral("/tarvo_data"));
        // Oldest branch first, so branches[0] and branches[1] name the same branches in each run.
        const QJsonArray b = get("/rest/v1/branches?select=id,name&order=created_at.asc").toArray();
        for (const QJsonValue &v : b)
            branches.append(v.toObject().value("id").toString());
    }

    // A blocking read of the server as the demo owner.
    QJsonValue get(const std::string &path) const { return bo.request("GET", path, QJsonValue::Undefined, tokens.access).body; }
    QJsonValue post(const std::string &path, const QJsonObject &body) const
    {
        return bo.request("POST", path, body, tokens.access).body;
    }
    QList<QJsonObject> orders(const std::string &columns = "id,invoice_no,invoice_seq,order_number,device_seq,total,zatca_status")
    {
        QList<QJsonObject> out;
        for (const QJsonValue &v : get("/rest/v1/orders?select=" + columns + "&order=invoice_seq.asc").toArray())
            out.append(v.toObject());
        return out;
    }
    void onboard(const QString &branch)
    {
        const QJsonObject profile{{"p_branch", branch}, {"p", testing_support::einvoiceProfile()}};
        // An ASSERT in a helper leaves only the helper: the test goes on after a failed
        // onboarding, with the failure recorded.
        ASSERT_EQ(bo.request("POST", "/rest/v1/rpc/zatca_save_profile", profile, tokens.access).status, 200);
        QJsonObject p;
        p.insert("device_id", api->deviceId());
        p.insert("action", "onboard");
        p.insert("branch_id", branch);
        p.insert("otp", "123456");
        ASSERT_TRUE(post("/functions/v1/zatca-einvoice", p).toObject().value("ok").toBool());
    }
    void fault(const QString &path, const QString &kind, int count = 1, int status = 503, int delayMs = 0,
               const QJsonObject &body = {})
    {
        QJsonObject f;
        f.insert("path", path);
        f.insert("kind", kind);
        f.insert("count", count);
        f.insert("status", status);
        f.insert("delay_ms", delayMs);
        // An empty object means no body was asked for, so the key is left out of the rule.
        if (!body.isEmpty())
            f.insert("body", body);
        bo.fault(f);
    }

    // Members are destroyed in reverse order: the store goes before its directory, and the Api
    // before the server process.
    testing_support::BackOfficeProcess bo;
    testing_support::Tokens tokens;
    std::unique_ptr<Api> api;
    // On a memory file system where there is one: these tests are about the road, not the disk.
    QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/tarvo-test-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/tarvo-test-XXXXXX")};
    std::unique_ptr<LocalStore> store;
    QStringList branches;
};
