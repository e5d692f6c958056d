#pragma once

// How the groups manager asks the user: the name dialogs, the delete
// confirmation, the options sheet and the device sheet. The screens answer
// with HalvixDialog and HalvixBottomSheet; tests answer without modal loops.

#include "features/device_groups/domain/device_group.h"
#include "features/device_groups/domain/group_device_option.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class DeviceGroupsPrompt {
public:
  enum class GroupAction { assignDevices, turnAllOn, turnAllOff, editName, remove };

  virtual ~DeviceGroupsPrompt() = default;
  // The field's text when confirmed, null when cancelled or dismissed.
  virtual QCoro::Task<std::optional<QString>> askNewGroupName() = 0;
  virtual QCoro::Task<std::optional<QString>> askGroupName(QString current) = 0;
  virtual QCoro::Task<bool> confirmDelete(QString groupName) = 0;
  // `offered` in the order the sheet lists them.
  virtual QCoro::Task<std::optional<GroupAction>> chooseGroupAction(DeviceGroup group, QList<GroupAction> offered) = 0;
  // The selection when saved, null when cancelled. `selection` starts as the
  // group's ids, also those that match no option.
  virtual QCoro::Task<std::optional<QSet<QString>>> chooseDevices(DeviceGroup group, QList<GroupDeviceOption> options,
                                                                  QSet<QString> selection) = 0;
};
