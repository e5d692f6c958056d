#pragma once

// Glyphs of device controls: remote-control keys and the motion commands of
// covers, drawn with the painter in any colour (no icon font ships).

#include <QColor>
#include <QPixmap>

enum class HalvixControlGlyph {
  power,
  input,
  menu,
  home,
  back,
  up,
  down,
  left,
  right,
  ok,
  mute,
  volumeUp,
  volumeDown,
  add,
  remove,
  play,
  pause,
  stop,
  next,
  previous,
  info,
  sleep,
  doubleUp,
  doubleDown,
  refresh,
  history,
  warning,
  remote,
  error,
  close,
};

struct HalvixControlGlyphs {
  static QPixmap pixmap(HalvixControlGlyph glyph, int size, const QColor& color, qreal dpr = 1.0);
};
