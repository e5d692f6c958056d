/*
 * Makes the shared labels, titles and icons as new widgets under the caller's parent and keeps
 * nothing between calls. `sectionTitle` builds its text and its count pill through `label`, then
 * adds what only a title needs. Colours are read once, when a widget is made.
 */
#include "features/devices/presentation/widgets/device_config_parts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QHBoxLayout>
#include <QPalette>

QLabel* DeviceConfigParts::label(const QString& text, qreal pixelSize, int weight, const QColor& color,
                                 QWidget* parent) {
  auto* l = new HalvixTextLabel(text, parent);
  // Without this QLabel guesses the format, and a text that holds markup would be drawn as rich
  // text.
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  // Sizes end on whole pixels: 12.4 becomes 12. The weight is set after the scale, so it has the
  // last word.
  HalvixTextScale::apply(f, qRound(pixelSize));
  f.setWeight(static_cast<QFont::Weight>(weight));
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

QColor DeviceConfigParts::faint(const QColor& color, qreal opacity) {
  QColor c = color;
  // Replaces the alpha, it does not multiply it: a colour at 0.5 asked for at 0.1 ends at 0.1.
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

QWidget* DeviceConfigParts::sectionTitle(const QString& title, std::optional<int> count, QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->setSpacing(8);
  QLabel* text = label(title.toUpper(), 12, 800, c.textMuted, row);
  QFont f = text->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  text->setFont(f);
  layout->addWidget(text);
  // Tests for presence, not value: a count of 0 still gets its pill.
  if (count) {
    QLabel* pill = label(QString::number(*count), 11, 700, c.primary, row);
    pill->setObjectName(QStringLiteral("device-config-section-count"));
    pill->setAutoFillBackground(false);
    pill->setContentsMargins(8, 1, 8, 1);
    // `HexArgb` keeps the alpha, which the default name format would drop.
    pill->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;").arg(c.primarySoft.name(QColor::HexArgb)));
    layout->addWidget(pill);
  }
  layout->addStretch(1);
  return row;
}

QLabel* DeviceConfigParts::iconLabel(const QString& asset, int size, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFixedSize(size, size);
  l->setPixmap(HalvixGlyphs::svg(asset, size, color, l->devicePixelRatioF()));
  return l;
}

QLabel* DeviceConfigParts::glyphIcon(HalvixGlyph glyph, int size, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFixedSize(size, size);
  l->setPixmap(HalvixGlyphs::pixmap(glyph, size, color, l->devicePixelRatioF(), l->layoutDirection()));
  return l;
}
