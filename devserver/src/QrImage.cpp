/*
 * Encodes text as a QR code with libqrencode, draws it at one pixel per module, then enlarges it
 * and returns PNG bytes.
 */
#include "QrImage.h"

#include <QBuffer>
#include <QImage>
#include <memory>
#include <qrencode.h>
#include <stdexcept>

namespace dovrek::devserver {

QByteArray qrPng(const QString &text, int pixelsPerModule) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest code that fits. The unique_ptr frees it on the
    // throwing paths too.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        throw std::runtime_error("QR encoding failed");
    constexpr int kQuietZone = 4;
    const int modules = code->width + 2 * kQuietZone;
    QImage image(modules, modules, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        uchar *line = image.scanLine(y + kQuietZone);
        // Only the lowest bit of a module byte gives its colour.
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                line[x + kQuietZone] = 0;
    }
    // Fast transformation keeps module edges sharp: 21 modules plus 8 of margin become 232 pixels
    // at 8 each.
    image = image.scaled(modules * pixelsPerModule, modules * pixelsPerModule,
                         Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("PNG encoding failed");
    return png;
}

} // namespace dovrek::devserver
