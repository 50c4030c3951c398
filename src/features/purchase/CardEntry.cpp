/*
 * Holds what is typed into the card fields as bare digits and derives the shown text, the errors
 * and the validity from them on each read. The setters filter and cut the input, then emit the one
 * changed() signal that all properties share, because a single edit can alter several of them.
 */
#include "CardEntry.h"

namespace dovrek {

namespace {

QString digitsOf(const QString &text, qsizetype max) {
    QString out;
    // The explicit range leaves out digits of other scripts, which isDigit() would accept. Blanks
    // and the slash are dropped too, so the formatted text can be fed back in.
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && out.size() < max)
            out += c;
    return out;
}

} // namespace

CardEntry::CardEntry(QObject *parent)
    : QObject(parent) {}

bool CardEntry::luhnValid(const QString &digits) {
    int sum = 0;
    bool twice = false;
    for (auto it = digits.crbegin(); it != digits.crend(); ++it) {
        int d = it->digitValue();
        if (d < 0)
            return false;
        // Doubling 7 gives 14, and taking off 9 leaves 5, the same as 1 + 4. For "18", read from
        // the right, 8 and then 2 add up to 10, which passes.
        if (twice && (d *= 2) > 9)
            d -= 9;
        sum += d;
        twice = !twice;
    }
    return !digits.isEmpty() && sum % 10 == 0;
}

bool CardEntry::expiryValid(const QString &digits, const QDate &today) {
    if (digits.size() != 4)
        return false;
    const int month = digits.left(2).toInt();
    const int year = 2000 + digits.right(2).toInt();
    if (month < 1 || month > 12)
        return false;
    // A card holds through its whole expiry month: on any day of May 2025, "0525" passes and
    // "0425" does not.
    return year > today.year() || (year == today.year() && month >= today.month());
}

QString CardEntry::number() const {
    QString out;
    for (qsizetype i = 0; i < m_number.size(); i += 4) {
        if (i > 0)
            out += QLatin1Char(' ');
        out += m_number.mid(i, 4);
    }
    return out;
}

QString CardEntry::expiry() const {
    // The slash comes with the third digit, so "12" stays and "123" becomes "12/3". Shown after
    // two digits, it would return each time it was deleted.
    return m_expiry.size() > 2 ? m_expiry.left(2) + QLatin1Char('/') + m_expiry.mid(2) : m_expiry;
}

QString CardEntry::numberError() const {
    if (m_number.isEmpty())
        return {};
    // Tested before the Luhn sum, so that a number still being typed is called incomplete and not
    // wrong.
    if (m_number.size() < 12)
        return QStringLiteral("Картын дугаар дутуу байна.");
    return luhnValid(m_number) ? QString() : QStringLiteral("Картын дугаар буруу байна.");
}

QString CardEntry::expiryError() const {
    if (m_expiry.isEmpty())
        return {};
    if (m_expiry.size() < 4)
        return QStringLiteral("Картын хүчинтэй хугацаа дутуу байна.");
    // Tested apart from expiryValid(), which would also refuse "1327", so that a wrong month is
    // not reported as an expired card.
    const int month = m_expiry.left(2).toInt();
    if (month < 1 || month > 12)
        return QStringLiteral("Картын хүчинтэй хугацааны сар буруу байна.");
    return expiryValid(m_expiry, QDate::currentDate())
               ? QString()
               : QStringLiteral("Картын хүчинтэй хугацаа дууссан байна.");
}

QString CardEntry::cvcError() const {
    if (m_cvc.isEmpty() || m_cvc.size() >= 3)
        return {};
    return QStringLiteral("Картын CVC код дутуу байна.");
}

bool CardEntry::valid() const {
    return m_number.size() >= 12 && luhnValid(m_number) &&
           expiryValid(m_expiry, QDate::currentDate()) && m_cvc.size() >= 3;
}

QString CardEntry::lastFour() const {
    return m_number.size() >= 12 && luhnValid(m_number) ? m_number.right(4) : QString();
}

void CardEntry::setNumber(const QString &text) {
    m_number = digitsOf(text, 19);
    emit changed();
}

void CardEntry::setExpiry(const QString &text) {
    m_expiry = digitsOf(text, 4);
    emit changed();
}

void CardEntry::setCvc(const QString &text) {
    m_cvc = digitsOf(text, 4);
    emit changed();
}

void CardEntry::clear() {
    m_number.clear();
    m_expiry.clear();
    m_cvc.clear();
    emit changed();
}

CardDetails CardEntry::details() const {
    return {m_number, m_expiry.left(2).toInt(), 2000 + m_expiry.mid(2, 2).toInt(), m_cvc};
}

} // namespace dovrek
