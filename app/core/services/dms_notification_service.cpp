/*
 * Accepts a pushed message and completes at once without using it.
 */
#include "core/services/dms_notification_service.h"

QCoro::Task<> DmsNotificationService::handleRemoteMessage(const RemoteMessage&) { co_return; }
