#include "features/sharing/presentation/sheets/sharing_sheets.h"

QCoro::Task<void> showAccessControlsSheet(QWidget* context, QList<AccessDeviceRef> devices,
                                          QString sharedEmail, QString sharedUserId) {
  Q_UNUSED(context);
  Q_UNUSED(devices);
  Q_UNUSED(sharedEmail);
  Q_UNUSED(sharedUserId);
  co_return;
}
