#pragma once

#include "CardService.h"

#include <QDate>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace dovrek {

// The fields of the payment sheet and their rules: the card number (digits,
// shown in groups of four, 12 to 19 digits passing the Luhn check), the
// expiry "MM/YY" (a real month, not before the current one) and the CVC (3
// or 4 digits). A field's error shows once something is typed into it. The
// values live only here and in the sheet's fields; clear() forgets them.
class CardEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a purchase session")
    Q_PROPERTY(QString number READ number NOTIFY changed)
    Q_PROPERTY(QString expiry READ expiry NOTIFY changed)
    Q_PROPERTY(QString cvc READ cvc NOTIFY changed)
    Q_PROPERTY(QString numberError READ numberError NOTIFY changed)
    Q_PROPERTY(QString expiryError READ expiryError NOTIFY changed)
    Q_PROPERTY(QString cvcError READ cvcError NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString lastFour READ lastFour NOTIFY changed)
public:
    explicit CardEntry(QObject *parent = nullptr);

    // The fields as shown: the number in groups of four, the expiry as MM/YY.
    QString number() const;
    QString expiry() const;
    QString cvc() const { return m_cvc; }
    QString numberError() const;
    QString expiryError() const;
    QString cvcError() const;
    bool valid() const;
    // The last four digits of a valid number, else empty.
    QString lastFour() const;

    // Each keeps the digits of what was typed, up to the field's length.
    Q_INVOKABLE void setNumber(const QString &text);
    Q_INVOKABLE void setExpiry(const QString &text);
    Q_INVOKABLE void setCvc(const QString &text);
    Q_INVOKABLE void clear();

    // The card, for the card service; only meaningful while valid().
    CardDetails details() const;

    static bool luhnValid(const QString &digits);
    // The month expiry "MMYY" stands for is not before `today`'s.
    static bool expiryValid(const QString &digits, const QDate &today);

signals:
    void changed();

private:
    QString m_number; // digits
    QString m_expiry; // digits, MMYY
    QString m_cvc;
};

} // namespace dovrek
