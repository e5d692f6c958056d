#include "features/company/presentation/widgets/company_text.h"

#include "core/design_system/widgets/halvix_text_label.h"

QLabel* companyText(const QString& text, const QColor& color, qreal points, bool bold, QWidget* parent) {
  return hvTextLabel(text, color, points, bold, parent);
}
