/*
 * Turns bytes from OpenSSL's random generator into base64 tokens, prefixed hex ids and licence key
 * groups; a generator failure throws instead of yielding weak text.
 */
#include "Random.h"

#include <QByteArray>
#include <openssl/rand.h>
#include <stdexcept>

namespace dovrek::devserver {

namespace {

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        throw std::runtime_error("the random source failed");
    return bytes;
}

} // namespace

QString randomToken(int bytes) {
    return QString::fromLatin1(randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding |
                                                           QByteArray::OmitTrailingEquals));
}

QString randomId(const QString &prefix, int bytes) {
    return prefix + QString::fromLatin1(randomBytes(bytes).toHex());
}

QString randomKeyGroup(int length) {
    // Leaves out I, O, 0 and 1, which are easily confused. The 32 characters divide 256 evenly, so
    // the remainder below favours none.
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const QByteArray bytes = randomBytes(length);
    QString out;
    for (char b : bytes)
        out += QLatin1Char(kAlphabet[static_cast<unsigned char>(b) % (sizeof(kAlphabet) - 1)]);
    return out;
}

} // namespace dovrek::devserver
