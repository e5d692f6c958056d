#include "features/ai_models/presentation/controller/detector_labels.h"

#include <QRegularExpression>

#include <algorithm>

namespace DetectorLabels {

QString keyFor(const LabelType& label) { return label.label + kSeparator + label.type; }

LabelType labelInfoFromKey(const QString& key) {
  const qsizetype at = key.lastIndexOf(kSeparator);
  if (at < 0) return LabelType{key, QString()};
  return LabelType{key.left(at), key.mid(at + kSeparator.size())};
}

QColor fromHex(const QString& text) {
  const QColor fallback(0x4C, 0xAF, 0x50);
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return fallback;
  static const QRegularExpression printed(QStringLiteral("^Color\\((0x[0-9a-fA-F]+)\\)$"));
  if (const QRegularExpressionMatch m = printed.match(trimmed); m.hasMatch()) {
    bool ok = false;
    const quint64 v = m.captured(1).mid(2).right(16).toULongLong(&ok, 16);
    if (!ok) return fallback;
    const quint32 argb = static_cast<quint32>(v & 0xFFFFFFFFu);
    return QColor::fromRgba(argb);
  }
  static const QRegularExpression rgb(QStringLiteral("rgba?\\((\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})"));
  if (const QRegularExpressionMatch m = rgb.match(trimmed); m.hasMatch()) {
    auto part = [&](int i) { return std::min(m.captured(i).toInt(), 255); };
    return QColor(part(1), part(2), part(3));
  }
  QString hex = trimmed;
  hex.remove(QLatin1Char('#'));
  if (hex.startsWith(QLatin1String("0x")) || hex.startsWith(QLatin1String("0X"))) hex.remove(0, 2);
  if (hex.size() == 3) {
    QString wide;
    for (const QChar c : hex) wide += QString(2, c);
    hex = wide;
  }
  static const QRegularExpression digits(QStringLiteral("^[0-9a-fA-F]+$"));
  if ((hex.size() != 6 && hex.size() != 8) || !digits.match(hex).hasMatch()) return fallback;
  bool ok = false;
  const quint32 v = hex.toUInt(&ok, 16);
  if (!ok) return fallback;
  return QColor::fromRgba(hex.size() == 6 ? (0xFF000000u | v) : v);
}

}  // namespace DetectorLabels
