#pragma once

// The line icons of message bodies and their link sheet, drawn to fit a
// square box in one colour.

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

enum class MessageTextGlyph { forward, warning, globe, openExternal, envelope, person, phone, copy };

void drawMessageTextGlyph(QPainter& painter, MessageTextGlyph glyph, const QRectF& box, const QColor& color);
QPixmap messageTextGlyphPixmap(MessageTextGlyph glyph, int size, const QColor& color, qreal dpr = 1.0);
