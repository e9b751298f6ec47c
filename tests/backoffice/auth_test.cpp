// Sign-in, access token expiry, refresh rotation and sign-out.
#include "bo_suite.h"

#include <QPasswordDigestor>

using namespace Qt::StringLiterals;

namespace {

// Drives the back office's sign-in, token and PIN endpoints over HTTP and checks the status codes
// and JSON fields that come back. A session starts with a login, whose access token is the bearer
// for later calls and whose refresh token is traded for the next pair; the tests follow that chain
// until it expires, is signed out or is reused. Counts of wrong tries live on the server, so the
// order of calls inside a test matters: successful checks come before the tries that lock. Most
// tests that exhaust a count do so on a tenant created for them, which leaves the demo account
// able to sign in.
class Auth : public BackOfficeSuite {
protected:
    // The device has a default because the endpoint answers 400 to a body without device_id, as
    // PublicTokenOpensOnlySignInRefreshAndHealth checks.
    testing_support::Reply login(const QString &email, const QString &password, const QString &device = "dev-a")
    {
        return bo().request("POST", "/functions/v1/auth-login",
                            QJsonObject{{"email", email}, {"password", password}, {"device_id", device}});
    }
    // Passes no access token, since a refresh has to work when the caller's access token has
    // already expired.
    testing_support::Reply refresh(const QString &refreshToken)
    {
        return bo().request("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", refreshToken}});
    }
    // Decodes the middle one of the JWT's dot-separated parts without checking the signature, so
    // it shows what a token says and not whether the server accepts it. Text with no second part
    // gives an empty object, because value(1) is then an empty array.
    static QJsonObject claims(const QString &jwt)
    {
        const QByteArray part = jwt.toLatin1().split('.').value(1);
        return QJsonDocument::fromJson(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding)).object();
    }
};

TEST_F(Auth, SignInAnswersWithTokensTheClientReads)
{
    // The spaces and capitals must not matter: the account answered further down still carries the
    // e-mail in its plain spelling.
    const auto r = login("  " + bo().demoEmail().toUpper() + " ", bo().demoPassword());
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    const QJsonObject o = r.body.toObject();
    EXPECT_FALSE(o.value("refresh_token").toString().isEmpty());
    EXPECT_EQ(o.value("expires_in").toInt(), 3600);
    const QJsonObject c = claims(o.value("access_token").toString());
    // The client can read the expiry from the token or from the body, so both must name the same
    // second.
    EXPECT_EQ(c.value("exp").toInteger(), o.value("expires_at").toInteger());
    // The minute of tolerance covers the time between the server issuing the token and this line
    // reading the clock.
    EXPECT_NEAR(double(c.value("exp").toInteger()), double(QDateTime::currentSecsSinceEpoch() + 3600), 60);
    EXPECT_EQ(c.value("tenant_id").toString(), bo().demoTenantId());
    const QJsonObject account = post("/rest/v1/rpc/my_account", QJsonObject{}, o.value("access_token").toString()).body.toObject();
    EXPECT_EQ(account.value("email").toString(), bo().demoEmail());
    EXPECT_EQ(account.value("name").toString(), "مقهى السحابة");
    EXPECT_EQ(account.value("account_number").toString().size(), 8);
}

TEST_F(Auth, WrongPasswordsCountDownThenPause)
{
    // A tenant of its own takes the pause, as the right password is refused for it afterwards.
    const auto t = bo().createTenant();
    // Five wrong tries are allowed for in all: the first four answer 400 with 4, 3, 2 and 1 left,
    // and the fifth, below, answers 429.
    for (int remaining : {4, 3, 2, 1}) {
        const auto r = login(t.email, "wrong password", "dev-b");
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.body.toObject().value("code").toString(), "invalid");
        EXPECT_EQ(r.body.toObject().value("remaining").toInt(), remaining);
    }
    const auto paused = login(t.email, "wrong password", "dev-b");
    EXPECT_EQ(paused.status, 429);
    EXPECT_TRUE(paused.body.toObject().value("error").toString().contains("محاولات كثيرة"));
    // The right password is paused too, whatever device the caller names: the count is the account's.
    EXPECT_EQ(login(t.email, t.password, "dev-b").status, 429);
    const auto elsewhere = login(t.email, t.password, "dev-c");
    EXPECT_EQ(elsewhere.status, 429);
    // A lower bound and not an exact figure, because the wait runs down while the test goes on.
    EXPECT_GT(elsewhere.body.toObject().value("retry_after").toInt(), 800);
    // An unknown e-mail reads like a wrong password.
    EXPECT_EQ(login("nobody@tarvo.test", "whatever1").body.toObject().value("code").toString(), "invalid");

    // The unconfirmed state is told only to a caller with the right password; a wrong one gets the
    // same "invalid" as for any other account.
    const auto unconfirmed = bo().createTenant({{"confirmed", false}});
    const auto u = login(unconfirmed.email, unconfirmed.password);
    EXPECT_EQ(u.body.toObject().value("code").toString(), "unconfirmed");
    EXPECT_GE(u.status, 400);
    EXPECT_EQ(login(unconfirmed.email, "wrong password").body.toObject().value("code").toString(), "invalid");
}

TEST_F(Auth, ExpiredOrForgedTokensAreRefusedWithJwtMessages)
{
    const auto t = bo().signInDemo();
    ASSERT_EQ(get("/rest/v1/branches?select=id", t.access).status, 200);
    // Keeps the header, the claims and the last dot of a good token and replaces only the
    // signature, so nothing but the signature check can refuse it.
    const QString forged = t.access.left(t.access.lastIndexOf('.') + 1) + "AAAA";
    for (const QString &bad : {QString("tarvo-guestx"), QString("not-a-token"), forged}) {
        const auto r = get("/rest/v1/branches?select=id", bad);
        EXPECT_EQ(r.status, 401) << bad.toStdString();
        EXPECT_TRUE(r.body.toObject().value("message").toString().contains("JWT")) << r.raw.toStdString();
    }
    // Ends the life of the tokens already issued without waiting out their 3600 seconds. The
    // message must now be exactly "JWT expired", which tells this case from the malformed and
    // forged tokens above.
    bo().expireTokens();
    const auto expired = get("/rest/v1/branches?select=id", t.access);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.body.toObject().value("message").toString(), "JWT expired");
    EXPECT_EQ(post("/rest/v1/rpc/my_account", QJsonObject{}, t.access).status, 401);

    // The refresh token still works and gives a token that is accepted again.
    const auto fresh = refresh(t.refresh);
    ASSERT_EQ(fresh.status, 200);
    EXPECT_EQ(get("/rest/v1/branches?select=id", fresh.body.toObject().value("access_token").toString()).status, 200);
}

TEST_F(Auth, RefreshTokensRotateAndSignOutRevokes)
{
    const auto t = bo().signInDemo();
    const auto first = refresh(t.refresh);
    ASSERT_EQ(first.status, 200);
    const QString next = first.body.toObject().value("refresh_token").toString();
    EXPECT_NE(next, t.refresh);
    EXPECT_EQ(refresh("made-up").status, 400);
    // A grant type other than refresh_token is refused on this route; passwords go through
    // auth-login.
    EXPECT_EQ(bo().request("POST", "/auth/v1/token?grant_type=password", QJsonObject{}).status, 400);

    const QString access = first.body.toObject().value("access_token").toString();
    // Signing out with the access token ends the whole session: the refresh token issued beside it
    // stops working, and so does the access token itself, although its hour is not over.
    EXPECT_EQ(bo().request("POST", "/auth/v1/logout", QJsonValue::Undefined, access).status, 204);
    EXPECT_EQ(refresh(next).status, 400);
    EXPECT_EQ(get("/rest/v1/branches?select=id", access).status, 401);
    // Other sessions of the same user go on.
    EXPECT_EQ(get("/rest/v1/branches?select=id", bo().signInDemo().access).status, 200);
}

TEST_F(Auth, PublicTokenOpensOnlySignInRefreshAndHealth)
{
    EXPECT_EQ(bo().request("GET", "/auth/v1/health").status, 200);
    // With empty arguments the raw call gets 401 where bo().request, also given no token, gets
    // 200, so even the health route needs what request() adds by itself.
    EXPECT_EQ(bo().requestRaw("GET", "/api/db/auth/v1/health", {}, {}).status, 401);
    EXPECT_EQ(bo().request("GET", "/rest/v1/products?select=id").status, 401);
    EXPECT_EQ(bo().request("POST", "/rest/v1/rpc/my_account", QJsonObject{}).status, 401);
    EXPECT_EQ(bo().request("POST", "/auth/v1/logout").status, 401);
    EXPECT_EQ(bo().request("POST", "/functions/v1/auth-login", QJsonObject{{"email", "x"}, {"password", "y"}}).status, 400)
        << "a server-function body always holds device_id";
}

// The client's PIN hash, derived once per PIN (100,000 rounds are slow under the sanitizers).
QString pinHash(const QString &pin)
{
    // Kept for the life of the process, so a PIN used by several tests is derived once. The salt,
    // round count and length must match the hashes the server holds, or no PIN would verify. The
    // 32 bytes become 64 hex characters.
    static QHash<QString, QString> done;
    if (!done.contains(pin))
        done.insert(pin, QString::fromLatin1(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(),
                                                                                "tarvo-key-seed-v7", 100000, 32).toHex()));
    return done.value(pin);
}

TEST_F(Auth, PinChecksFollowTheEmployees)
{
    // The right PINs are tried first on purpose: the wrong tries further down lock the account,
    // and from then on a right PIN is refused as well.
    const auto verify = [&](const QString &pin, const QString &device = "till-1") {
        return post("/rest/v1/rpc/verify_app_pin_v2", QJsonObject{{"p_hash", pinHash(pin)}, {"p_device", device}}).body.toObject();
    };
    const QJsonObject cashier = bo().demoEmployee("cashier");
    const QJsonObject ok = verify(cashier.value("pin").toString());
    EXPECT_EQ(ok.value("ok"), QJsonValue(true));
    EXPECT_EQ(ok.value("role").toString(), "cashier");
    EXPECT_EQ(ok.value("emp_id").toString(), cashier.value("id").toString());
    EXPECT_EQ(ok.value("emp_name").toString(), cashier.value("name").toString());
    EXPECT_FALSE(ok.value("branch_id").toString().isEmpty());
    EXPECT_TRUE(ok.value("permissions").isObject());

    const QJsonObject admin = verify(bo().demoPin());
    EXPECT_EQ(admin.value("role").toString(), "admin");
    // The admin PIN belongs to no employee. The field must be present and null, since a missing
    // key would read as undefined and fail isNull().
    EXPECT_TRUE(admin.value("emp_id").isNull());

    // An inactive employee's PIN opens nothing; ten wrong tries pause the device.
    QString inactivePin;
    for (const QJsonValue &e : bo().demo().value("employees").toArray())
        if (!e.toObject().value("is_active").toBool())
            inactivePin = e.toObject().value("pin").toString();
    ASSERT_FALSE(inactivePin.isEmpty());
    EXPECT_EQ(verify(inactivePin, "till-2").value("remaining").toInt(), 9);
    // Tries two to nine. With the one above they make nine, so the next is the tenth and brings
    // the lock.
    for (int i = 2; i <= 9; ++i)
        verify(inactivePin, "till-2");
    const QJsonObject locked = verify(inactivePin, "till-2");
    EXPECT_EQ(locked.value("ok"), QJsonValue(false));
    EXPECT_GT(locked.value("retry_after").toInt(), 60);
    EXPECT_GT(verify(cashier.value("pin").toString(), "till-2").value("retry_after").toInt(), 0);

    const QJsonObject status = post("/rest/v1/rpc/app_pin_status", QJsonObject{}).body.toObject();
    // Compares the whole object, so an added or missing field fails here too.
    EXPECT_EQ(status, (QJsonObject{{"has_settings", true}, {"onboarded", true}, {"has_admin_pin", true}}));
    // The demo already has an admin PIN, and the initial one can be set only once; the new tenant
    // below has none and gets 200.
    EXPECT_EQ(post("/rest/v1/rpc/set_initial_admin_pin", QJsonObject{{"p_hash", pinHash("1234")}}).status, 409);

    const auto fresh = bo().createTenant();
    const QString tok = bo().signIn(fresh.email, fresh.password).access;
    EXPECT_EQ(post("/rest/v1/rpc/app_pin_status", QJsonObject{}, tok).body.toObject().value("has_admin_pin"), QJsonValue(false));
    // A bare PIN in place of its hash is refused, and the tenant stays without an admin PIN for
    // the next call to set.
    EXPECT_EQ(post("/rest/v1/rpc/set_initial_admin_pin", QJsonObject{{"p_hash", "1234"}}, tok).status, 400);
    EXPECT_EQ(post("/rest/v1/rpc/set_initial_admin_pin", QJsonObject{{"p_hash", pinHash("2468")}}, tok).status, 200);
    EXPECT_EQ(post("/rest/v1/rpc/verify_app_pin_v2", QJsonObject{{"p_hash", pinHash("2468")}, {"p_device", "x"}}, tok)
                  .body.toObject().value("role").toString(), "admin");
    // The demo's admin PIN means nothing in the other tenant.
    EXPECT_EQ(post("/rest/v1/rpc/verify_app_pin_v2", QJsonObject{{"p_hash", pinHash(bo().demoPin())}, {"p_device", "x"}}, tok)
                  .body.toObject().value("ok"), QJsonValue(false));
}

// Naming another device for every guess buys no fresh tries: wrong PINs count per signed-in account.
TEST_F(Auth, PinGuessesCountAcrossDevices)
{
    const auto t = bo().createTenant({{"admin_pin", "2468"}});
    const QString tok = bo().signIn(t.email, t.password).access;
    const auto verify = [&](const QString &pin, const QString &device) {
        return post("/rest/v1/rpc/verify_app_pin_v2", QJsonObject{{"p_hash", pinHash(pin)}, {"p_device", device}}, tok).body.toObject();
    };
    // Guesses 1001 to 1009, each from a new device, never hit the real PIN. The count still falls
    // from 9 to 1, so the tenth guess locks.
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(verify(u"%1"_s.arg(1000 + i), u"till-%1"_s.arg(i)).value("remaining").toInt(), 10 - i);
    const QJsonObject locked = verify("1010", "till-10");
    EXPECT_EQ(locked.value("ok"), QJsonValue(false));
    EXPECT_EQ(locked.value("retry_after").toInt(), 900);
    // Locked on every device, the right PIN too.
    const QJsonObject right = verify("2468", "till-new");
    EXPECT_EQ(right.value("ok"), QJsonValue(false));
    EXPECT_GT(right.value("retry_after").toInt(), 800);
    // Another account's PINs are its own count.
    const auto other = bo().createTenant({{"admin_pin", "2468"}});
    EXPECT_EQ(post("/rest/v1/rpc/verify_app_pin_v2", QJsonObject{{"p_hash", pinHash("2468")}, {"p_device", "till-1"}},
                   bo().signIn(other.email, other.password).access)
                  .body.toObject().value("role").toString(), "admin");
}

// A signature is accepted in its one unpadded base64url spelling only.
TEST_F(Auth, ATokenSignatureHasOneSpelling)
{
    const auto t = bo().signInDemo();
    ASSERT_EQ(get("/rest/v1/branches?select=id", t.access).status, 200);
    // HS256 signatures are 32 bytes: 43 characters, and one "=" would pad them to 44.
    const QString padded = t.access + "=";
    const QString tail = t.access.mid(t.access.lastIndexOf('.') + 1);
    // 256 bits take 42 full characters of 6 bits and a last one that holds the remaining 4.
    ASSERT_EQ(tail.size(), 43);
    // The last character carries 2 bits of padding: a neighbour with other bits there decodes alike.
    const QString last = tail.right(1);
    const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const int at = int(alphabet.indexOf(last));
    // Keeps the upper four bits of the last character's index and steps the lower two. For example
    // "Q" is 16, and (16 & ~3) \| (17 & 3) gives 17, "R"; both decode to the same 32 bytes.
    const QString sibling = t.access.chopped(1) + alphabet.at((at & ~3) | ((at + 1) & 3));
    for (const QString &bad : {padded, t.access + "==", sibling}) {
        const auto r = get("/rest/v1/branches?select=id", bad);
        EXPECT_EQ(r.status, 401) << bad.toStdString();
        EXPECT_EQ(r.body.toObject().value("message").toString(), "JWT invalid: bad signature");
    }
}

// A rotated refresh token used again ends its session: the newer refresh token and the access tokens too.
TEST_F(Auth, ReusingARotatedRefreshTokenRevokesTheFamily)
{
    const auto t = bo().signInDemo();
    const auto first = refresh(t.refresh);
    ASSERT_EQ(first.status, 200);
    const QString newer = first.body.toObject().value("refresh_token").toString();
    const QString access = first.body.toObject().value("access_token").toString();
    // Shows that the access token works before the reuse, so the 401 below can only come from the
    // revocation.
    ASSERT_EQ(get("/rest/v1/branches?select=id", access).status, 200);

    // This token was already spent by the first refresh. The newer one is left untouched until
    // after this call, so its refusal is not due to its own rotation.
    const auto reused = refresh(t.refresh);
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.body.toObject().value("error").toString(), "invalid_grant");
    EXPECT_FALSE(reused.body.toObject().value("error_description").toString().isEmpty());
    EXPECT_EQ(refresh(newer).status, 400);
    EXPECT_EQ(get("/rest/v1/branches?select=id", access).status, 401);
    // Other sessions go on.
    EXPECT_EQ(get("/rest/v1/branches?select=id", bo().signInDemo().access).status, 200);
}

TEST_F(Auth, DeviceIdsBelongToOneTenant)
{
    // Each call names the same device. An extra entry replaces the default of the same key, so
    // passing p_branch overrides the null.
    const auto reg = [&](const QString &bearer, const QJsonObject &extra = {}) {
        QJsonObject p{{"p_device", "5d0f6c1e-0000-4000-8000-000000000001"}, {"p_name", "ويندوز"}, {"p_platform", "windows"},
                      {"p_version", "1.0.0"}, {"p_branch", QJsonValue::Null}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            p.insert(it.key(), it.value());
        return post("/rest/v1/rpc/app_register_device", p, bearer);
    };
    const auto first = reg(token());
    ASSERT_EQ(first.status, 200) << first.raw.toStdString();
    const QString code = first.body.toObject().value("code").toString();
    EXPECT_FALSE(code.isEmpty());
    EXPECT_EQ(first.body.toObject().value("last_seq").toInt(), 0);
    const QString branch = get("/rest/v1/branches?select=id&limit=1").body.toArray().at(0).toObject().value("id").toString();
    // Registering again keeps the device's code and only binds the branch, so the till's code
    // survives a repeated call.
    const auto again = reg(token(), {{"p_branch", branch}});
    EXPECT_EQ(again.body.toObject().value("code").toString(), code);
    EXPECT_EQ(again.body.toObject().value("branch_id").toString(), branch);

    const auto other = bo().createTenant();
    const auto refused = reg(bo().signIn(other.email, other.password).access);
    // The refusal is recognised by the text in the message, not by the status.
    EXPECT_TRUE(refused.body.toObject().value("message").toString().contains("device_other_tenant")) << refused.raw.toStdString();
    EXPECT_EQ(reg(token(), {{"p_branch", "not-a-branch"}}).status, 400);
}

} // namespace

// Password guesses from one client address are limited across accounts, with the same answer. A back office
// of its own: the address stays paused for the rest of this process.
TEST(AuthAddress, PasswordGuessesFromOneAddressPause)
{
    testing_support::BackOfficeProcess bo;
    const auto login = [&](const QString &email, const QString &password, const QString &device) {
        return bo.request("POST", "/functions/v1/auth-login", QJsonObject{{"email", email}, {"password", password}, {"device_id", device}});
    };
    // A new e-mail and a new device for every guess keep the per-account count at one, well short
    // of its pause on the fifth. Only the address adds up: 29 guesses answer 400 and the thirtieth
    // 429.
    for (int i = 1; i <= 29; ++i) {
        const auto r = login(u"guess-%1@tarvo.test"_s.arg(i), "wrong password", u"dev-%1"_s.arg(i));
        ASSERT_EQ(r.status, 400) << i;
    }
    const auto paused = login("guess-30@tarvo.test", "wrong password", "dev-30");
    EXPECT_EQ(paused.status, 429);
    EXPECT_EQ(paused.body.toObject().value("retry_after").toInt(), 900);
    EXPECT_TRUE(paused.body.toObject().value("error").toString().contains("محاولات كثيرة"));
    // Paused for every account from this address, the right password too.
    const auto right = login(bo.demoEmail(), bo.demoPassword(), "dev-31");
    EXPECT_EQ(right.status, 429);
    EXPECT_GT(right.body.toObject().value("retry_after").toInt(), 800);
}
