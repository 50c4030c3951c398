/*
 * Computes SHA-256 through OpenSSL's EVP interface, for bytes in memory and for files, and returns
 * it as hex text. Both functions drive one helper in a fixed order: construct, update zero or more
 * times, then hex once.
 */
#include "Sha256.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace dovrek::devserver {

namespace {

// Owns the EVP context, so it is freed on every exit, including a throw from the constructor or a
// failed read.
struct Digest {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};

    Digest() {
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    void update(const char *data, qsizetype size) {
        EVP_DigestUpdate(ctx.get(), data, size_t(size));
    }
    // Finalises the context, so no update may follow; the 32 digest bytes become 64 characters.
    QString hex() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx.get(), out, &length);
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(out), int(length)).toHex());
    }
};

} // namespace

QString sha256Hex(const QByteArray &data) {
    Digest digest;
    digest.update(data.constData(), data.size());
    return digest.hex();
}

QString sha256File(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
    Digest digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // A negative count is a read error and 0 is the end, so an empty file yields the digest of
        // no bytes.
        if (n < 0)
            throw std::runtime_error(
                ("cannot read " + path + ": " + file.errorString()).toStdString());
        if (n == 0)
            break;
        digest.update(buffer.constData(), n);
    }
    return digest.hex();
}

} // namespace dovrek::devserver
