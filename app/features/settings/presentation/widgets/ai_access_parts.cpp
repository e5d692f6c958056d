#include "features/settings/presentation/widgets/ai_access_parts.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/shared/widgets/clear_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace AiAccessParts {

QLabel* text(const QString& value, const QColor& color, qreal pixelSize, int weight, QWidget* parent) {
  auto* label = new HalvixTextLabel(value, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, pixelSize), color);
  return label;
}

QIcon iconOf(const QString& name, int size, const QColor& color) {
  return QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + name + QStringLiteral(".svg"), size, color));
}

QLabel* icon(const QString& name, int size, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  label->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + name + QStringLiteral(".svg"), size, color,
                                           label->devicePixelRatioF()));
  return label;
}

QScrollArea* scrollingColumn(QVBoxLayout*& column, int maxWidth) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(16, 16, 16, 16);
  auto* inner = new QWidget(content);
  inner->setMaximumWidth(maxWidth);
  column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  row->addStretch(0);
  row->addWidget(inner, 1);
  row->addStretch(0);
  return clearScrollArea(content);
}

}  // namespace AiAccessParts
