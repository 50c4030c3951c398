#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_md_ctx_st;

namespace dovrek {

// SHA-256 fed piece by piece, so a file is hashed while its bytes arrive
// instead of being read again afterwards.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void update(QByteArrayView data);
    // The digest as 64 lower-case hexadecimal digits; ends the computation.
    QString hexDigest();

private:
    struct Free {
        void operator()(evp_md_ctx_st *ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_ctx;
    bool m_finished = false;
};

} // namespace dovrek
