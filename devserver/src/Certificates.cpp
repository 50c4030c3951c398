/*
 * Makes sure a folder holds a usable certificate authority and a server certificate signed by it,
 * and returns the paths. The authority is settled first, because the server certificate depends on
 * its name, key and signature. Existing files are read back and tested, and whatever fails is made
 * anew, so a missing file and a broken one take the same path. Each new certificate goes through
 * the same steps: key, bare certificate, issuer, extensions, signature, then files.
 */
#include "Certificates.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <unistd.h>

namespace dovrek::devserver {

namespace {

constexpr int kCaDays = 5 * 365;
constexpr int kServerDays = 397;
// A certificate with 30 days or less left is treated as expired. A server certificate made for 397
// days is therefore reused for about 367.
constexpr int kRenewBeforeDays = 30;

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error("certificate setup: " + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!key)
        fail("cannot generate a key");
    return key;
}

// Adds one extension written in OpenSSL's configuration syntax. The context lets "hash" find the
// certificate's public key and "keyid" find the issuer's key identifier, so both must be set
// before this is called.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        fail(std::string("bad extension ") + value);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores its own copy, so this one has to be freed here.
    X509_EXTENSION_free(ext);
}

// Returns a certificate with no issuer, extensions or signature. The caller adds these, and must
// sign last because the signature covers the rest.
X509Ptr newCertificate(EVP_PKEY *key, const char *commonName, int days) {
    X509Ptr cert(X509_new(), &X509_free);
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
    // A random serial keeps certificates from the same authority apart without storing a counter.
    // At 127 bits it stays well within the 20 bytes the standard allows.
    BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()));
    // Starting an hour in the past means a client whose clock runs slightly behind still finds the
    // certificate valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "O", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char *>("Dovrek development backend"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    return cert;
}

QByteArray pem(const std::function<int(BIO *)> &write) {
    BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (write(bio.get()) != 1)
        fail("cannot encode PEM");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The data belongs to the BIO, so it is copied into the result before the BIO is freed on
    // return.
    return QByteArray(data, int(size));
}

// Written to a temporary file first and renamed, so a crash never leaves half a
// file; `mode` applies from the start, so a key is never readable by others.
void writeFile(const QString &path, const QByteArray &bytes, mode_t mode) {
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
    ::unlink(tmp.constData());
    // O_EXCL insists on a new file, which is why a leftover temporary file is removed first.
    // Opening an old one would keep its old permissions and ignore `mode`.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        fail("cannot write " + path.toStdString());
    // A short write counts as a failure. The sync comes before the rename, so the final name
    // doesn't point at data that hasn't reached the disk.
    const bool ok =
        ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tmp.constData());
        fail("cannot write " + path.toStdString());
    }
}

// Returns null both for a file that can't be opened and for one that can't be parsed, and ensure()
// answers either by making a new one. The BIO reads straight from `bytes`, which must stay alive
// until parsing is done.
X509Ptr readCertificate(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return X509Ptr(nullptr, &X509_free);
    const QByteArray bytes = file.readAll();
    BioPtr bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())), &BIO_free);
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
}

KeyPtr readKey(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return KeyPtr(nullptr, &EVP_PKEY_free);
    const QByteArray bytes = file.readAll();
    BioPtr bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())), &BIO_free);
    return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
}

bool validLongEnough(X509 *cert) {
    time_t horizon = time(nullptr) + time_t(kRenewBeforeDays) * 24 * 3600;
    return X509_cmp_time(X509_get0_notAfter(cert), &horizon) > 0;
}

} // namespace

TlsFiles Certificates::ensure(const QString &dir) {
    const TlsFiles files{dir + QStringLiteral("/ca.pem"), dir + QStringLiteral("/server.pem"),
                         dir + QStringLiteral("/server-key.pem")};
    const QString caKeyPath = dir + QStringLiteral("/ca-key.pem");

    X509Ptr ca = readCertificate(files.caCert);
    KeyPtr caKey = readKey(caKeyPath);
    bool newCa = false;
    // The key must also belong to the certificate. Otherwise new server certificates would carry
    // signatures that don't verify against ca.pem.
    if (!ca || !caKey || X509_check_private_key(ca.get(), caKey.get()) != 1 ||
        !validLongEnough(ca.get())) {
        caKey = newKey();
        ca = newCertificate(caKey.get(), "Dovrek Development CA", kCaDays);
        // Issuer and subject are the same, which makes this a self-signed root.
        X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
        // A path length of 0 lets this authority sign server certificates but no further
        // authorities.
        addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
        if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0)
            fail("cannot sign the CA certificate");
        // The key is written before the certificate. If the process stops between the two, the
        // pair no longer matches and the next run makes both again.
        writeFile(caKeyPath, pem([&](BIO *b) {
                      return PEM_write_bio_PrivateKey(b, caKey.get(), nullptr, nullptr, 0, nullptr,
                                                      nullptr);
                  }),
                  0600);
        writeFile(files.caCert, pem([&](BIO *b) { return PEM_write_bio_X509(b, ca.get()); }), 0644);
        newCa = true;
    }

    X509Ptr server = readCertificate(files.serverCert);
    KeyPtr serverKey = readKey(files.serverKey);
    KeyPtr caPublic(X509_get_pubkey(ca.get()), &EVP_PKEY_free);
    // Checking the signature against the current authority rejects a server certificate left from
    // another one. A newly made authority rules out reuse straight away.
    const bool serverUsable = !newCa && server && serverKey &&
                              X509_check_private_key(server.get(), serverKey.get()) == 1 &&
                              X509_verify(server.get(), caPublic.get()) == 1 &&
                              validLongEnough(server.get());
    if (!serverUsable) {
        serverKey = newKey();
        server = newCertificate(serverKey.get(), "localhost", kServerDays);
        // Has to equal the authority's subject, since clients use this name to find the issuer.
        X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
        addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
        addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
        addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
        // Clients compare the address they connect to with this list, so both ways of naming the
        // local host are included.
        addExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
        addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
        if (X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0)
            fail("cannot sign the server certificate");
        writeFile(files.serverKey, pem([&](BIO *b) {
                      return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0,
                                                      nullptr, nullptr);
                  }),
                  0600);
        writeFile(files.serverCert,
                  pem([&](BIO *b) { return PEM_write_bio_X509(b, server.get()); }), 0644);
    }
    return files;
}

} // namespace dovrek::devserver
