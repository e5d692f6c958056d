/*
 * Draws a tinted glyph that is rendered anew at each paint from the current theme and pixel ratio.
 * Nothing is cached, so a theme change needs only a repaint.
 */
#include "core/widgets/socket_icon/socket_icon.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QPainter>

SocketIcon::SocketIcon(QString iconKey, bool isOn, int size, QWidget* parent)
    : QWidget(parent), m_iconKey(std::move(iconKey)), m_isOn(isOn), m_size(size) {
  // The widget is exactly as large as the glyph, which is why painting can start at the top left
  // corner without any alignment.
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
  QObject::connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] { update(); });
}

QPixmap SocketIcon::glyph() const {
  const HalvixColors colors = hv(this);
  return HalvixGlyphs::svg(hvIotIconAsset(m_iconKey), m_size, m_isOn ? colors.online : colors.textMuted,
                           devicePixelRatioF());
}

void SocketIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(QPoint(0, 0), glyph());
}
