#pragma once

// The overlay of a segmentation mask: every mask pixel brighter than 127
// (luminance 0.299 R + 0.587 G + 0.114 B) becomes translucent pink
// (239, 93, 168, alpha 150), every other one fully transparent, written as
// PNG. A mask that does not decode is given back as it came.

#include <QByteArray>

namespace localai {

QByteArray tintMask(const QByteArray& maskPng);

}  // namespace localai
