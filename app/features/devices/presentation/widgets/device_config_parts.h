#pragma once

// Small pieces the sections of the device configuration page share: plain
// text labels in the theme's colours, section titles, tinted icons and
// faint fills of a state colour.

#include "core/design_system/widgets/halvix_glyphs.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

namespace DeviceConfigParts {

// Plain text at `pixelSize` and CSS `weight` in `color`.
QLabel* label(const QString& text, qreal pixelSize, int weight, const QColor& color, QWidget* parent = nullptr);
// The title in upper case (small, extra bold, spaced, muted) and, when
// given, a count pill in the primary colour.
QWidget* sectionTitle(const QString& title, std::optional<int> count, QWidget* parent = nullptr);
// `color` at `opacity`.
QColor faint(const QColor& color, qreal opacity);
// A square label showing `asset` tinted in `color`.
QLabel* iconLabel(const QString& asset, int size, const QColor& color, QWidget* parent = nullptr);
// A square label showing one of the design's glyphs in `color`, mirrored in
// a right-to-left layout when it points along the line.
QLabel* glyphIcon(HalvixGlyph glyph, int size, const QColor& color, QWidget* parent = nullptr);

}  // namespace DeviceConfigParts
