#pragma once

// The backend's device groups ("/DeviceGroup"). Static members only, no state
// between calls; every request goes through ApiClient with its defaults, and
// its failures reach the caller unless a member says otherwise.

#include "features/device_groups/domain/device_group.h"
#include "features/device_groups/domain/group_device_option.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// Both lists sorted ascending, code unit by code unit.
struct DeviceMembershipDelta {
  QStringList toAdd;
  QStringList toRemove;

  bool isEmpty() const { return toAdd.isEmpty() && toRemove.isEmpty(); }
  bool operator==(const DeviceMembershipDelta&) const = default;
};

// Ids are trimmed and empty ones dropped on both sides.
DeviceMembershipDelta deviceMembershipDelta(const QStringList& current, const QSet<QString>& selected);

class DeviceGroupService {
public:
  // The groups in the server's order. A list of another shape, or one group
  // that is mistyped, fails the whole call with ApiException.
  static QCoro::Task<QList<DeviceGroup>> getAll();
  // The groups; on a server without any, the five default rooms are created
  // first (a failed one is skipped) and the list is read again.
  static QCoro::Task<QList<DeviceGroup>> ensureDefaults();
  static QCoro::Task<DeviceGroup> create(QString name);
  static QCoro::Task<> update(QString groupId, QString name);
  static QCoro::Task<> remove(QString groupId);
  // `action`: "on" or "off".
  static QCoro::Task<> control(QString groupId, QString action);
  // Nothing is sent for an empty list.
  static QCoro::Task<> addDevices(QString groupId, QStringList deviceIds);
  static QCoro::Task<> removeDevices(QString groupId, QStringList deviceIds);
  // Additions first; a failed addition sends no removal.
  static QCoro::Task<> setDevices(QString groupId, QStringList currentIds, QSet<QString> selectedIds);
  // Files one device into a group that exists and does not hold it yet.
  static QCoro::Task<> assignDevice(QString groupId, QString deviceId);
  // The signed-in user's devices of every family that groups take, each once
  // (the first family that lists it wins). Never throws: a family that fails
  // keeps what it gave and the next one is read.
  static QCoro::Task<QList<GroupDeviceOption>> availableDevices();
};
