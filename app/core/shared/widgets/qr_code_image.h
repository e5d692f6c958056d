#pragma once

// QR codes for sign-in, two-factor set-up and invitations, drawn with
// libqrencode: dark modules on white with a quiet zone, the payload encoded
// unchanged (8-bit, UTF-8).

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace QrCodeImage {
// The code of `payload` filling a `size` × `size` square; a null image when
// the payload cannot be encoded.
QImage render(const QString& payload, int size);
// A small QR-code sign (three finder squares) for buttons and headers.
QPixmap glyph(int size, const QColor& color, qreal dpr = 1.0);
}  // namespace QrCodeImage
