#include "features/calls/presentation/widgets/group_call_parts.h"

#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/widgets/call_text.h"
#include "features/calls/presentation/widgets/group_call_view.h"

#include <QLabel>
#include <QPainter>
#include <QTransform>

void GroupRoundButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(m_fill.value_or(QColor(0, 0, 0, 110)));
  p.drawEllipse(QRectF(0, 0, 44, 44));
  QPixmap glyph = HalvixGlyphs::cachedSvg(m_icon, 22, m_iconColor, devicePixelRatioF());
  // The back arrow points the way the page reads.
  if (isRightToLeft() && m_icon.contains(QLatin1String("arrow-back")))
    glyph = glyph.transformed(QTransform().scale(-1, 1));
  p.drawPixmap(QPointF(11, 11), glyph);
  if (m_count > 0) {
    const QRectF badge(28, 0, 16, 16);
    p.setBrush(GroupCallView::activeGreen);
    p.drawEllipse(badge);
    p.setPen(Qt::white);
    const QString n = HalvixTexts::number(m_count);
    p.setFont(CallText::font(n, 700, 10));
    p.drawText(badge, Qt::AlignCenter, n);
  }
}

namespace GroupCallParts {

const AppLocalizations& texts(const QWidget* w) { return AppLocalizationScope::instance().current(w); }

QString icon(const char* name) { return QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(name)); }

QString routeIcon(AudioRoute route) {
  switch (route) {
    case AudioRoute::speaker: return icon("speaker");
    case AudioRoute::bluetooth: return icon("bluetooth-audio");
    case AudioRoute::wiredHeadset: return icon("headset");
    case AudioRoute::earpiece: break;
  }
  return icon("phone-in-talk");
}

QLabel* plainLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(CallText::font(text, weight, px));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

}  // namespace GroupCallParts
