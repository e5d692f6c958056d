#pragma once

// The few interface glyphs the components draw themselves (no icon font
// ships with the app), and the tinted rendering of the app's SVG icons.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

enum class HalvixGlyph {
  bell,
  info,
  arrowBack,
  power,
  person,
  dropDown,
  close,
  search,
  check,
  // Rows of device settings and actions.
  memory,
  wifi,
  network,
  ethernet,
  barChart,
  rule,
  list,
  edit,
  restart,
  systemUpdate,
  wifiTethering,
  logout,
  lock,
  lockOpen,
  bin,
  chevronRight,
  home,
  error,
  // Menus, health reports and switching things off.
  moreVert,
  warning,
  checkCircle,
  health,
  powerOff,
  add,
  // The wake-word switch: listening, and the outlined microphone crossed out.
  spatialAudioOff,
  micOffOutlined,
};

struct HalvixGlyphs {
  static QPixmap pixmap(HalvixGlyph glyph, int size, const QColor& color, qreal dpr = 1.0);
  // The same, mirrored in right-to-left layouts when the glyph points along
  // the reading direction (back arrow, chevron); the others as they are.
  static QPixmap pixmap(HalvixGlyph glyph, int size, const QColor& color, qreal dpr, Qt::LayoutDirection direction);
  static QIcon icon(HalvixGlyph glyph);
  // "assets/icons/lamp-table.svg" drawn at `size`, every painted pixel in
  // `color`; a transparent square when the asset is unknown.
  static QPixmap svg(const QString& asset, int size, const QColor& color, qreal dpr = 1.0);
  // The same, drawn once per asset, size, colour and pixel ratio and kept in
  // the pixmap cache, for what repaints often.
  static QPixmap cachedSvg(const QString& asset, int size, const QColor& color, qreal dpr = 1.0);
  static bool hasAsset(const QString& asset);
  // Any icon tinted the same way.
  static QPixmap tinted(const QIcon& icon, int size, const QColor& color, qreal dpr = 1.0);
};
