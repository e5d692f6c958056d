#pragma once

// Small pieces the account and security pages share: plain-text labels in
// a token colour, the show/hide button of a password field, and a status
// line of an icon and a text.

#include "core/design_system/widgets/halvix_glyphs.h"

#include <QColor>
#include <QString>

class HalvixTextField;
class QLabel;
class QWidget;

namespace AccountUi {

// Outside text is never read as markup.
QLabel* label(const QString& text, const QColor& color, qreal points = 14, bool bold = false, QWidget* parent = nullptr);
void setLabelColor(QLabel* label, const QColor& color);
// Adds the visibility button to a hidden field; it flips between hidden and
// shown text and names itself after what a tap does.
void addPasswordToggle(HalvixTextField* field, const QString& objectName);
// A row of a 16-pt glyph and a text, both in `color`.
QWidget* statusLine(HalvixGlyph glyph, const QString& text, const QColor& color, const QString& objectName);

}  // namespace AccountUi
