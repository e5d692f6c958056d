#pragma once

// Chips and small buttons painted by the team and tenant list delegates, in
// the same tones as the design's own chips and buttons, so a thousand rows
// cost no widgets.

#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace SupportTeamPaint {

QFont chipFont();
QFont buttonFont();
QFont titleFont();
QFont bodyFont();
QFont smallFont();

constexpr int kChipHeight = 24;
constexpr int kButtonHeight = 30;

int chipWidth(const QString& text);
int buttonWidth(const QString& text);
void chip(QPainter* p, const QRect& box, const QString& text, HalvixTone tone, const HalvixColors& c);
void button(QPainter* p, const QRect& box, const QString& text, HalvixButtonVariant variant, const HalvixColors& c);
// The card's surface.
void card(QPainter* p, const QRect& box, const HalvixColors& c);

}  // namespace SupportTeamPaint
