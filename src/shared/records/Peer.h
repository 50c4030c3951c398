#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace dovrek {

// Another client found on the local network. Identity is the address and the
// chat port; the name is only what the peer announced.
struct Peer {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(int port MEMBER port)

public:
    QString name;
    QString address; // dotted IPv4 source address of the announcement
    int port = 0;    // TCP chat port

    bool operator==(const Peer &other) const {
        return address == other.address && port == other.port;
    }
    // The same peer under the same name: what a view shows is unchanged.
    bool sameAs(const Peer &other) const { return *this == other && name == other.name; }
};

size_t qHash(const Peer &peer, size_t seed = 0) noexcept;

// Both none, or the same peer under the same name.
inline bool sameAs(const std::optional<Peer> &a, const std::optional<Peer> &b) {
    return a.has_value() == b.has_value() && (!a || a->sameAs(*b));
}

} // namespace dovrek

Q_DECLARE_METATYPE(dovrek::Peer)
