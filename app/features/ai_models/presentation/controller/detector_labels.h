#pragma once

// The label key of the detector page ("label|||type"), its way back, and
// the colour reader for stored region colours.

#include "core/services/vision/pictures_service.h"

#include <QColor>
#include <QString>

namespace DetectorLabels {

inline const QString kSeparator = QStringLiteral("|||");

QString keyFor(const LabelType& label);
// Split at the last separator: a type never holds one, a label may.
LabelType labelInfoFromKey(const QString& key);
// A stored region colour: "Color(0x…)", "rgb(…)"/"rgba(…)", or hex with or
// without "#"/"0x" (3, 6 or 8 digits). Anything else is #4CAF50.
QColor fromHex(const QString& text);

}  // namespace DetectorLabels
