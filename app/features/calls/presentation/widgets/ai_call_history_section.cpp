/*
 * Wraps the content for an empty history in a column without margins, and hides the whole section
 * when none is given.
 */
#include "features/calls/presentation/widgets/ai_call_history_section.h"

#include <QVBoxLayout>

AiCallHistorySection::AiCallHistorySection(int limit, QWidget* emptyContent, QWidget* parent)
    : QWidget(parent), m_limit(limit) {
  setObjectName(QStringLiteral("ai-call-history-section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (emptyContent) column->addWidget(emptyContent);
  setVisible(emptyContent != nullptr);
}
