#pragma once

// The row and card icons of the privacy pages, in the palette's primary colour.

#include <QIcon>
#include <QString>

class QWidget;

namespace PrivacyIcons {
// A navigation glyph by name ("location", "people", "bell"...).
QIcon glyph(const QWidget* context, const QString& name);
// An asset of assets/icons by its base name ("location", "groups"...).
QIcon asset(const QWidget* context, const QString& name);
}  // namespace PrivacyIcons
