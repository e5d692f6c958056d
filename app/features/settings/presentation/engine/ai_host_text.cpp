#include "features/settings/presentation/engine/ai_host_text.h"

#include <QLabel>

QLabel* aiHostText(const QString& text, const QColor& colour, bool bold, bool small) {
  auto* label = new QLabel(text);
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
