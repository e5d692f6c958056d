#include "features/settings/presentation/engine/ai_host_text.h"

#include "core/design_system/halvix_text_label.h"
#include "features/settings/presentation/widgets/kept_text_label.h"

namespace {
template <typename Label>
QLabel* aiHostLabel(const QString& text, const QColor& colour, bool bold, bool small) {
  // Measured and laid out once per text by the process: a card's texts are
  // asked their height for many widths as the page lays out, and painted.
  auto* label = new KeptTextLabel<Label>(text);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setBold(bold);
  if (small) f.setPointSizeF(f.pointSizeF() * 0.88);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}
}  // namespace

QLabel* aiHostText(const QString& text, const QColor& colour, bool bold, bool small) {
  return aiHostLabel<HalvixPlainLabel>(text, colour, bold, small);
}

QLabel* aiHostTitle(const QString& text, const QColor& colour) {
  return aiHostLabel<WholeLineLabel<HalvixPlainLabel>>(text, colour, true, false);
}
