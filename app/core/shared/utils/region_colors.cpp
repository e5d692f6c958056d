/*
 * Reads and writes region colours as text. `fromHex` tries the two call forms first, then bare hex
 * digits, and answers Material green where none fits, so callers get a valid colour in each case.
 */
#include "core/shared/utils/region_colors.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace RegionColors {

const QList<QColor>& swatches() {
  static const QList<QColor> list = {QColor::fromRgba(0xFF4CAF50), QColor::fromRgba(0xFFF44336),
                                     QColor::fromRgba(0xFF2196F3), QColor::fromRgba(0xFFFF9800)};
  return list;
}

// Alpha is left out. A component of 0.5 gives 127.5, rounded to 128 and written "80".
QString toHex(const QColor& color) {
  auto pair = [](float component) {
    const long v = std::clamp(std::lround(static_cast<double>(component) * 255.0), 0L, 255L);
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
  };
  return (QStringLiteral("#") + pair(color.redF()) + pair(color.greenF()) + pair(color.blueF())).toUpper();
}

QColor fromHex(const QString& text) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return kMaterialGreen;
  static const QRegularExpression colorCall(QStringLiteral("^Color\\((0x[0-9a-fA-F]+)\\)$"));
  // Unanchored at the end: an alpha after the third number is ignored and the colour is opaque.
  static const QRegularExpression rgbCall(QStringLiteral("rgba?\\((\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})"));
  bool ok = false;
  if (const auto m = colorCall.match(s); m.hasMatch()) {
    // Taken as 32 bits: the low eight digits of a longer number.
    const quint64 v = m.captured(1).mid(2).right(16).toULongLong(&ok, 16);
    return ok ? QColor::fromRgba(static_cast<QRgb>(v & 0xFFFFFFFFull)) : kMaterialGreen;
  }
  if (const auto m = rgbCall.match(s); m.hasMatch()) {
    // Three digits allow up to 999, which is clamped to 255.
    auto part = [&](int i) { return std::clamp(m.captured(i).toInt(), 0, 255); };
    return QColor(part(1), part(2), part(3));
  }
  QString hex = s;
  hex.remove(QLatin1Char('#'));
  if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) hex = hex.mid(2);
  // Each digit of the short form is doubled: "#0f8" becomes "00ff88".
  if (hex.size() == 3) hex = QString(2, hex[0]) + QString(2, hex[1]) + QString(2, hex[2]);
  static const QRegularExpression allHex(QStringLiteral("^[0-9a-fA-F]+$"));
  if (!allHex.match(hex).hasMatch()) return kMaterialGreen;
  // Fails when the value exceeds 32 bits, which also gives green.
  const quint32 v = hex.toUInt(&ok, 16);
  if (!ok) return kMaterialGreen;
  // Eight digits are read as AARRGGBB, six as an opaque RRGGBB; other lengths fall through to
  // green.
  if (hex.size() == 8) return QColor::fromRgba(v);
  if (hex.size() == 6) return QColor::fromRgba(0xFF000000u | v);
  return kMaterialGreen;
}

}  // namespace RegionColors
