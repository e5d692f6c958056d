#pragma once

// The sheets the sharing pages open over themselves. Each opens as a modal
// bottom sheet that may take most of the window's height and completes
// when the sheet closes.

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// A device handed to the sharing sheets.
struct AccessDeviceRef {
  QString deviceId;
  QString name;   // the text shown for the device
  QString level;  // the current access level: "control" or "view"
  // The end of the share stored for this person and device; invalid when
  // there is none or it is not known.
  QDateTime expiresAtUtc;
};

// A person's access level and time window on each device shared with them.
QCoro::Task<void> showAccessControlsSheet(QWidget* context, QList<AccessDeviceRef> devices,
                                          QString sharedEmail, QString sharedUserId);

// Emergency control of one owned device, for a chosen time and with a
// reason. An empty e-mail and user id let the sheet pick the person.
// True once the backend granted it.
QCoro::Task<bool> showEmergencyAccessSheet(QWidget* context, QString deviceId, QString deviceName,
                                           QString sharedEmail, QString sharedUserId);

// Proposes handing one owned device over to a person. True once sent.
QCoro::Task<bool> showTransferOwnershipSheet(QWidget* context, QString deviceId, QString deviceName,
                                             QString sharedEmail, QString sharedUserId);

// An invitation to some of the user's own devices, by link, code or QR.
QCoro::Task<void> showCreateInviteSheet(QWidget* context, QList<AccessDeviceRef> devices);
