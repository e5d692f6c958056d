/*
 * Turns the stored colour and icon keys and the action types into theme colours and icons, and
 * paints those icons. An icon made here holds either an asset path or a symbol, and
 * paintShortcutIcon looks at the path first. The key lists set the order in the pickers; "primary"
 * and "bolt" have no branch of their own in the lookups and are reached through the fallback.
 */
#include "features/shortcuts/presentation/shortcut_colors.h"

#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

QColor shortcutColorFor(const QString& key, const HalvixColors& c) {
  if (key == u"success") return c.success;
  if (key == u"warning") return c.warning;
  if (key == u"alert") return c.alert;
  if (key == u"info") return c.info;
  if (key == u"accent") return c.accent;
  return c.primary;
}

const QStringList& shortcutColorKeys() {
  static const QStringList keys{QStringLiteral("primary"), QStringLiteral("success"), QStringLiteral("warning"),
                                QStringLiteral("alert"),   QStringLiteral("info"),    QStringLiteral("accent")};
  return keys;
}

namespace {

ShortcutIcon asset(const char* name) { return ShortcutIcon{QStringLiteral("assets/icons/") + QLatin1String(name), {}}; }
ShortcutIcon symbol(char32_t code) { return ShortcutIcon{{}, QString::fromUcs4(&code, 1)}; }

}  // namespace

// A key added here also needs a branch in shortcutIconFor, or the picker shows it as a second
// bolt.
const QStringList& shortcutIconKeys() {
  static const QStringList keys{QStringLiteral("bolt"),    QStringLiteral("power"),  QStringLiteral("lightbulb"),
                                QStringLiteral("home"),    QStringLiteral("bed"),    QStringLiteral("sun"),
                                QStringLiteral("shield"),  QStringLiteral("ai"),     QStringLiteral("message"),
                                QStringLiteral("star"),    QStringLiteral("fan"),    QStringLiteral("plug")};
  return keys;
}

ShortcutIcon shortcutIconFor(const QString& key) {
  if (key == u"power") return asset("power.svg");
  if (key == u"lightbulb") return asset("lamp-table.svg");
  if (key == u"home") return symbol(U'\u2302');
  if (key == u"bed") return symbol(U'\u263E');
  if (key == u"sun") return symbol(U'\u2600');
  if (key == u"shield") return asset("lock.svg");
  if (key == u"ai") return symbol(U'\u2726');
  if (key == u"message") return symbol(U'\u2709');
  if (key == u"star") return symbol(U'\u2606');
  if (key == u"fan") return asset("fan.svg");
  if (key == u"plug") return asset("socket.svg");
  return symbol(U'\u26A1');
}

ShortcutIcon shortcutActionIcon(ShortcutActionType type) {
  switch (type) {
    case ShortcutActionType::toggleSocket:
      return asset("switch.svg");
    case ShortcutActionType::toggleDevice:
      return asset("power-strip.svg");
    case ShortcutActionType::allOnOff:
      return symbol(U'\u221E');
    case ShortcutActionType::sendMessage:
      return symbol(U'\u27A4');
    case ShortcutActionType::askQovAi:
      return symbol(U'\u2726');
    case ShortcutActionType::askLocalAi:
      return asset("hub.svg");
    // Shares the arrow after the switch, which also covers a value that matches no case.
    case ShortcutActionType::openScreen:
      break;
  }
  return symbol(U'\u2197');
}

Qt::Alignment shortcutTextAlignment() {
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  // Qt mirrors AlignLeft and AlignRight in right-to-left widgets; AlignAbsolute stops that, so the
  // side picked here is not turned round a second time.
  return Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
}

QPixmap paintShortcutIcon(const ShortcutIcon& icon, int size, const QColor& color, qreal dpr) {
  if (!icon.asset.isEmpty()) return HalvixGlyphs::svg(icon.asset, size, color, dpr);
  // The pixmap is sized in device pixels but drawn in logical ones: size 24 at a ratio of 2 gives
  // 48 by 48 pixels, while the painter still works in 0 to 24.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont f(QStringLiteral("DejaVu Sans"));
  // Integer arithmetic: 24 gives 21, and 1 would give 0, which is not a valid pixel size, hence
  // the lower limit.
  f.setPixelSize(std::max(1, size * 9 / 10));
  p.setFont(f);
  p.setPen(color);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, icon.symbol);
  return pm;
}
