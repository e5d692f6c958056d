#include "core/services/push_permission_outcome.h"

#include "core/shared/services/push/push_token_service.h"

#include <QtDebug>

ValueNotifier<std::optional<PushPermissionOutcome>>& pushPermissionOutcome() {
  static ValueNotifier<std::optional<PushPermissionOutcome>> outcome(std::nullopt);
  return outcome;
}

void installPushPermissionOutcome() {
  PushTokenService::setUnsupportedListener([] {
    qDebug().noquote() << QStringLiteral("Push notifications are not supported on this platform.");
    pushPermissionOutcome().setValue(PushPermissionOutcome::unsupported);
  });
}
