#pragma once

// The look of a shortcut: its colour keys mapped to the design's tokens and
// its icon keys (and the action types' icons) drawn at any size.

#include "features/shortcuts/models/user_shortcut.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

class HalvixColors;

// "success", "warning", "alert", "info", "accent"; anything else is primary.
QColor shortcutColorFor(const QString& key, const HalvixColors& colors);
// The keys the editor offers, in order.
const QStringList& shortcutColorKeys();

// One of the shipped icon assets, or a symbol drawn from the text font.
struct ShortcutIcon {
  QString asset;
  QString symbol;
  bool operator==(const ShortcutIcon&) const = default;
};

// Unknown keys give the bolt.
ShortcutIcon shortcutIconFor(const QString& key);
// The keys the editor offers, in order.
const QStringList& shortcutIconKeys();
ShortcutIcon shortcutActionIcon(ShortcutActionType type);
// Texts that may be in any script start on the side the page reads from.
Qt::Alignment shortcutTextAlignment();
QPixmap paintShortcutIcon(const ShortcutIcon& icon, int size, const QColor& color, qreal dpr = 1.0);
