/*
 * Wraps one OpenSSL digest context that is set up on construction, fed by any number of updates
 * and read once. After the digest is taken, further use of the object throws std::logic_error.
 */
#include "Sha256.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <stdexcept>

namespace dovrek {

void Sha256::Free::operator()(evp_md_ctx_st *ctx) const {
    EVP_MD_CTX_free(ctx);
}

Sha256::Sha256()
    : m_ctx(EVP_MD_CTX_new()) {
    if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::update(QByteArrayView data) {
    if (m_finished)
        throw std::logic_error("SHA-256 updated after its digest was taken");
    // An empty view may carry a null pointer, so it never reaches OpenSSL.
    if (!data.isEmpty())
        EVP_DigestUpdate(m_ctx.get(), data.data(), size_t(data.size()));
}

QString Sha256::hexDigest() {
    if (m_finished)
        throw std::logic_error("SHA-256 digest taken twice");
    // Finalizing ends the context, so it must not be fed or finalized again.
    m_finished = true;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_ctx.get(), digest, &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

} // namespace dovrek
