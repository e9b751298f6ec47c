/*
 * Creates a certificate authority and a server certificate signed by it, and writes them as PEM
 * files beside the server's key. Each certificate is built in memory by one function that covers
 * both the self-signed and the issued case. OpenSSL objects are held by owning pointers, so a
 * failed check, which throws, still releases those already made.
 */
#include "certs.h"

#include "crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The free function is a template argument and not a stored pointer, so the deleter has no state.
// It must return void, which is why Bio uses BIO_free_all and not BIO_free, which returns an int.
template <typename T, void (*F)(T *)>
struct Deleter {
    void operator()(T *p) const { F(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("certificate: ") + what);
}

Key newKey()
{
    Key k(EVP_EC_gen("P-256"));
    check(bool(k), "key generation");
    return k;
}

// The context lets OpenSSL work out values such as "hash" from the certificates themselves, so the
// subject's public key must be set before this is called. X509_add_ext stores a copy, so the local
// extension is freed here.
void addExt(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes a self-signed CA, and issuerKey must then be the certificate's own key.
// Otherwise issuerKey must belong to issuer, or the signature will not verify against it.
Cert newCert(EVP_PKEY *key, const QByteArray &commonName, X509 *issuer, EVP_PKEY *issuerKey)
{
    Cert c(X509_new());
    check(bool(c), "alloc");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(c.get(), 2);
    // Random serials and names: every data folder has its own CA, and two must never look alike.
    QByteArray serial = crypto::randomBytes(15);
    // Clearing the top bit keeps the encoded serial at 15 bytes, since DER puts a zero byte before
    // a positive number whose top bit is set: 0x9C becomes 0x1C.
    serial[0] = char(serial[0] & 0x7F);
    BIGNUM *bn = BN_bin2bn(reinterpret_cast<const unsigned char *>(serial.constData()), serial.size(), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
    BN_free(bn);
    // Valid from an hour ago, so a client whose clock runs slightly behind still accepts it. The
    // end lies 3650 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 60L * 60 * 24 * 3650);
    X509_set_pubkey(c.get(), key);
    X509_NAME *name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Tarvo development"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName.constData()), -1, -1, 0);
    X509 *signer = issuer ? issuer : c.get();
    X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
    if (!issuer) {
        // A path length of 0 lets this CA sign end certificates but no further CA below it.
        addExt(c.get(), c.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExt(c.get(), c.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExt(c.get(), c.get(), NID_subject_key_identifier, "hash");
    } else {
        addExt(c.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
        addExt(c.get(), issuer, NID_key_usage, "critical,digitalSignature");
        addExt(c.get(), issuer, NID_ext_key_usage, "serverAuth");
        // Clients match the address they connect to against this list, so a server reached by
        // another name or address needs an entry here.
        addExt(c.get(), issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExt(c.get(), issuer, NID_subject_key_identifier, "hash");
        // Copied from the issuer's subject key identifier, so the CA must have received its own
        // "hash" extension first.
        addExt(c.get(), issuer, NID_authority_key_identifier, "keyid:always");
    }
    check(X509_sign(c.get(), issuerKey, EVP_sha256()) > 0, "signing");
    return c;
}

QByteArray pemOf(X509 *cert)
{
    Bio b(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(b.get(), cert) == 1, "pem");
    char *data = nullptr;
    const long n = BIO_get_mem_data(b.get(), &data);
    // The data pointer belongs to the memory BIO, so the bytes are copied before it is freed on
    // return.
    return QByteArray(data, int(n));
}

// No cipher and no passphrase are given, so the key text is unencrypted; the caller therefore
// writes it with the secret flag.
QByteArray pemOf(EVP_PKEY *key)
{
    Bio b(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(b.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "pem");
    char *data = nullptr;
    const long n = BIO_get_mem_data(b.get(), &data);
    return QByteArray(data, int(n));
}

void writeFile(const QString &path, const QByteArray &data, bool secret)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write file");
    if (secret)
        ::chmod(QFile::encodeName(path).constData(), 0600);
    check(f.write(data) == data.size(), "short write");
}

} // namespace

// If one of the three files is missing, all three are made again: the old CA key is gone, so a
// single replacement could not be signed. Clients then have to load the new ca.pem.
CertPaths ensureCertificates(const QString &dir)
{
    const QDir d(dir);
    CertPaths p{d.absoluteFilePath("ca.pem"), d.absoluteFilePath("server.pem"), d.absoluteFilePath("server.key")};
    if (QFileInfo::exists(p.ca) && QFileInfo::exists(p.cert) && QFileInfo::exists(p.key))
        return p;
    // The CA key lives only for this function: nothing else can ever be signed with it.
    Key caKey = newKey();
    Cert ca = newCert(caKey.get(), "Tarvo development CA " + crypto::randomToken(8).toLatin1(), nullptr, caKey.get());
    Key serverKey = newKey();
    Cert server = newCert(serverKey.get(), "localhost", ca.get(), caKey.get());
    writeFile(p.key, pemOf(serverKey.get()), true);
    writeFile(p.cert, pemOf(server.get()), false);
    // Written last, so that a first run interrupted before this point leaves no ca.pem and the
    // next start makes a complete new set.
    writeFile(p.ca, pemOf(ca.get()), false);
    return p;
}
