#include "features/sharing/presentation/sheets/sharing_sheets.h"

QCoro::Task<void> showCreateInviteSheet(QWidget* context, QList<AccessDeviceRef> devices) {
  Q_UNUSED(context);
  Q_UNUSED(devices);
  co_return;
}
