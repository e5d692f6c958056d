/*
 * Callers pass one of the colour pickers here, uncalled, to `plain`, which hands it to the shared
 * label factory, so the caller needs no palette of its own.
 */
#pragma once

// Themed plain-text labels of the alert rule screens and cards.

#include "core/design_system/halvix_tokens.h"
#include "core/shared/widgets/device_screen_parts.h"

#include <QColor>
#include <QLabel>
#include <QString>

#include <functional>
#include <utility>

namespace AlertRuleParts {

inline QColor mainText(const HalvixColors& c) { return c.text; }
inline QColor mutedText(const HalvixColors& c) { return c.textMuted; }
inline QColor alertText(const HalvixColors& c) { return c.alert; }
inline QColor primaryText(const HalvixColors& c) { return c.primary; }

inline QLabel* plain(const QString& text, std::function<QColor(const HalvixColors&)> color, int size = 14,
                     int weight = 400, QWidget* parent = nullptr) {
  QLabel* l = DeviceScreenParts::label(text, std::move(color), size, weight, parent);
  // QLabel's default AutoText guesses the format, so text such as "<b>Door</b>" would lose its
  // tags and turn bold; here it shows as typed.
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace AlertRuleParts
