#pragma once

// The line icons of the Messages screen, drawn to fit a square box in one
// colour: the sidebar's rows and buttons and the marks on the tiles.

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// `starFilled` and `pinFilled` are the solid forms that mark what is already set.
enum class MessagesGlyph {
  plus, message, call, star, block, settings, bookmark, pin, group, dots, person, search, starFilled, pinFilled
};

void drawMessagesGlyph(QPainter& painter, MessagesGlyph glyph, const QRectF& box, const QColor& color);
QPixmap messagesGlyphPixmap(MessagesGlyph glyph, int size, const QColor& color, qreal dpr = 1.0);
