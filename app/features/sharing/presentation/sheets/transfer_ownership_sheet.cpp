#include "features/sharing/presentation/sheets/sharing_sheets.h"

QCoro::Task<bool> showTransferOwnershipSheet(QWidget* context, QString deviceId, QString deviceName,
                                             QString sharedEmail, QString sharedUserId) {
  Q_UNUSED(context);
  Q_UNUSED(deviceId);
  Q_UNUSED(deviceName);
  Q_UNUSED(sharedEmail);
  Q_UNUSED(sharedUserId);
  co_return false;
}
