/*
 * Holds the current activity level and emits changed() after storing a new one; repeating the
 * level is silent.
 */
#include "core/widgets/ai/qov_ai_activity_controller.h"

#include "core/runtime/service_owner.h"

QovAiActivityController& QovAiActivityController::instance() {
  return AppRoot::current().get<QovAiActivityController>();
}

void QovAiActivityController::setValue(QovAiActivity value) {
  if (value == m_value) return;
  m_value = value;
  Q_EMIT changed(value);
}
