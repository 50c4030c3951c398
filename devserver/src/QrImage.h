#pragma once

#include <QByteArray>
#include <QString>

namespace dovrek::devserver {

// A QR code of `text` as a PNG: black modules on white with the standard
// four-module quiet zone. Throws std::runtime_error if encoding fails.
QByteArray qrPng(const QString &text, int pixelsPerModule = 8);

} // namespace dovrek::devserver
