#pragma once

#include <QtGlobal>

namespace dovrek {

// How much any host on the network can make this client keep or do. Every
// bound is far above what people chatting reach, and together they keep a
// flood's cost fixed. The windows they count over are Config timings
// (lanRateWindow, lanNotifyInterval), so tests can shorten them; tests pass
// smaller counts through the options that take these as defaults.
namespace LanLimits {

// Per source address and window (a minute): messages taken, and header
// bytes read (file content is bounded by the file rules instead).
inline constexpr int kMessagesPerWindow = 120;
inline constexpr qint64 kHeaderBytesPerWindow = 1024 * 1024;
// Addresses counted at once; a window's worth of more hosts than this is
// turned away until entries expire.
inline constexpr int kSourcesTracked = 1024;

// Kept per conversation: the oldest entries go first when either is passed.
inline constexpr int kEntriesPerConversation = 1000;
inline constexpr qsizetype kCharsPerConversation = 256 * 1024;
// Conversations kept, and of them from one address (one host may claim
// several names); the least recently active one goes first.
inline constexpr int kConversations = 32;
inline constexpr int kConversationsPerAddress = 4;

// Desktop notifications for LAN messages per window, all addresses together.
inline constexpr int kNotificationsPerWindow = 6;
// Characters of a message shown in a notification.
inline constexpr qsizetype kNotificationChars = 200;

// Peers one scan keeps (address and port); announcements of more are let go.
inline constexpr int kPeersPerScan = 1024;

// Received files are written against the free space as they arrive; the
// volume is asked again after at most this many bytes.
inline constexpr qint64 kSpaceRecheckBytes = 64 * 1024 * 1024;

} // namespace LanLimits

} // namespace dovrek
