// Host names of the server's certificate: a certificate made here, from a CA the client trusts, served by
// a small TLS server on loopback.
#include "core/api.h"
#include "support/run_task.h"

#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace Qt::StringLiterals;

using testing_support::runTask;

namespace {

// Lets unique_ptr release OpenSSL objects through the library's own functions, so keys and
// certificates are freed on every way out of a test, including the early return of a failed
// ASSERT.
struct KeyFree { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509 *c) const { X509_free(c); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Builds one extension from its text form and appends it to the certificate. ASSERT_NE needs a
// void function, which is why nothing is returned: a value that OpenSSL cannot parse fails the
// test and leaves this function, but the caller carries on.
void addExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr) << value;
    // X509_add_ext stores a copy, so the extension made here is still ours to free; -1 appends it
    // after those already present.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A CA (issuer none) or a server certificate with a common name and, when given, alternative names.
Cert makeCert(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey, const char *altNames = nullptr)
{
    Cert c(X509_new());
    // Version numbers count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c.get(), 2);
    static long serial = 1;
    // The counter is shared by all calls and raised before use, so the first certificate gets 2,
    // the next 3, and no two from the same issuer share a serial number.
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), ++serial);
    // Valid from an hour ago to an hour ahead, so the current time lies well inside the period.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 3600);
    X509_set_pubkey(c.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(c.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // With no issuer the certificate names itself as issuer; the caller must then pass the
    // certificate's own key as issuerKey for it to be self-signed.
    X509 *signer = issuer ? issuer : c.get();
    X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
    if (!issuer) {
        addExt(c.get(), c.get(), NID_basic_constraints, "critical,CA:TRUE");
        addExt(c.get(), c.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExt(c.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
        addExt(c.get(), issuer, NID_ext_key_usage, "serverAuth");
        // With null altNames the extension is left out altogether, not added empty: that is the
        // case in which the common name has to decide.
        if (altNames)
            addExt(c.get(), issuer, NID_subject_alt_name, altNames);
    }
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above; changing one afterwards would make it invalid.
    X509_sign(c.get(), issuerKey, EVP_sha256());
    return c;
}

QByteArray pem(X509 *c)
{
    BIO *b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, c);
    char *data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    // The data pointer refers to memory owned by the BIO, so the bytes are copied into the
    // QByteArray before the BIO is freed.
    QByteArray out(data, int(n));
    BIO_free(b);
    return out;
}

QByteArray pem(EVP_PKEY *k)
{
    BIO *b = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted, so QSslKey can read it without
    // being given a password.
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    QByteArray out(data, int(n));
    BIO_free(b);
    return out;
}

// Answers every request with 200 and a small JSON body, over TLS with the given certificate.
class TlsServer : public QTcpServer {
public:
    TlsServer(QSslCertificate cert, QSslKey key) : _cert(std::move(cert)), _key(std::move(key)) {}
    int requests = 0;

protected:
    // Takes over the raw descriptor so that the connection becomes a TLS socket instead of the
    // plain one QTcpServer would make. The socket is a child of the server and goes with it at the
    // latest.
    void incomingConnection(qintptr fd) override
    {
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        // Certificate and key must be in place before startServerEncryption, since the handshake
        // presents them.
        s->setLocalCertificate(_cert);
        s->setPrivateKey(_key);
        // Fires for decrypted data only, so a client that breaks off after the handshake without
        // sending a request leaves the count at zero.
        QObject::connect(s, &QSslSocket::readyRead, s, [this, s] {
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            ++requests;
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\nConnection: close\r\n\r\n"
                     "{\"status\":\"ok\"}");
            // Closes only after the pending answer has been written; the disconnected signal then
            // disposes of the socket.
            s->disconnectFromHost();
        });
        QObject::connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        s->startServerEncryption();
    }

private:
    QSslCertificate _cert;
    QSslKey _key;
};

TEST(ApiTls, WhenACertificateNamesAlternativeHostsOnlyTheyCount)
{
    Key caKey(EVP_EC_gen("P-256"));
    Cert ca = makeCert(caKey.get(), "Test CA", nullptr, caKey.get());
    // Only the CA is handed to the client, so each server certificate has to be accepted through
    // its signature and its host name.
    const QList<QSslCertificate> trusted = QSslCertificate::fromData(pem(ca.get()));
    struct Row {
        const char *what;
        const char *commonName;
        const char *altNames;
        bool accepted;
    };
    const QList<Row> rows{
        {"the host among the alternative names", "other.example", "IP:127.0.0.1,DNS:localhost", true},
        {"no alternative names, the common name is the host", "127.0.0.1", nullptr, true},
        {"the common name is the host, the alternative names are not", "127.0.0.1", "DNS:other.example,IP:10.0.0.1", false},
        {"the host only as a DNS name of the same text", "127.0.0.1", "DNS:localhost", false},
    };
    for (const Row &r : rows) {
        Key key(EVP_EC_gen("P-256"));
        Cert cert = makeCert(key.get(), r.commonName, ca.get(), caKey.get(), r.altNames);
        // The key type given to QSslKey has to match the P-256 key generated above.
        TlsServer server(QSslCertificate(pem(cert.get())), QSslKey(pem(key.get()), QSsl::Ec));
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        Api api(u"https://127.0.0.1:%1/api/db"_s.arg(server.serverPort()), trusted);
        std::vector<bool> reach;
        api.setReachability([&](bool up) { reach.push_back(up); });
        Api::SendOptions o;
        o.auth = false;
        o.timeout = std::chrono::seconds(20);
        try {
            const QJsonValue v = runTask(api.send("GET", "/auth/v1/health", o));
            EXPECT_TRUE(r.accepted) << r.what;
            EXPECT_EQ(v.toObject().value("status").toString(), u"ok"_s) << r.what;
        } catch (const ApiException &e) {
            EXPECT_FALSE(r.accepted) << r.what << ": " << e.what();
            // Status 0 stands for a call that got no HTTP answer; the message checked next tells a
            // refused certificate from a time-out.
            EXPECT_EQ(e.status, 0) << r.what;
            EXPECT_EQ(e.message, u"تعذر الاتصال الآمن بالسيرفر"_s) << r.what;
            EXPECT_EQ(reach, std::vector<bool>{false}) << r.what;
            // Refused after the handshake, before the request was sent.
            EXPECT_EQ(server.requests, 0) << r.what;
        }
    }
}

} // namespace
