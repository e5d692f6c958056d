/*
 * Joins and splits label keys: "a|||b|||face" splits into "a|||b" and "face", and a key without a
 * separator becomes a label with an empty type.
 */
#include "features/ai_models/presentation/controller/detector_labels.h"

#include "core/shared/utils/region_colors.h"


#include <algorithm>

namespace DetectorLabels {

QString keyFor(const LabelType& label) { return label.label + kSeparator + label.type; }

LabelType labelInfoFromKey(const QString& key) {
  const qsizetype at = key.lastIndexOf(kSeparator);
  if (at < 0) return LabelType{key, QString()};
  return LabelType{key.left(at), key.mid(at + kSeparator.size())};
}

QColor fromHex(const QString& text) { return RegionColors::fromHex(text); }

}  // namespace DetectorLabels
