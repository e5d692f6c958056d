#pragma once

// The device groups manager's state and operations: the groups (the five
// default rooms on an account without any), one busy mark for the whole
// list, and create, rename, delete, switch-all and membership through the
// prompt. Failures become messages with the error's text; the list stays.

#include "features/device_groups/domain/device_group.h"
#include "features/device_groups/presentation/controller/device_groups_prompt.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class DeviceGroupsManagerController : public QObject {
  Q_OBJECT
public:
  // `standalone`: the page of its own, which reloads when pulled; embedded
  // in another screen's list it does not.
  DeviceGroupsManagerController(bool standalone, std::shared_ptr<DeviceGroupsPrompt> prompt,
                                QObject* parent = nullptr);

  bool isStandalone() const { return m_standalone; }
  bool isLoading() const { return m_loading; }
  const QList<DeviceGroup>& groups() const { return m_groups; }
  const std::optional<QString>& busyGroupId() const { return m_busyId; }

  QCoro::Task<> load();
  // Pull to refresh: a reload in the standalone form only.
  QCoro::Task<> pulled();
  QCoro::Task<> createGroup();
  QCoro::Task<> showGroupOptions(DeviceGroup group);
  QCoro::Task<> editGroup(DeviceGroup group);
  QCoro::Task<> deleteGroup(DeviceGroup group);
  // `action`: "on" or "off"; nothing for a group that takes no command.
  QCoro::Task<> controlAll(DeviceGroup group, QString action);
  QCoro::Task<> assignDevices(DeviceGroup group);

signals:
  void changed();
  void message(const QString& text);

private:
  void setBusy(std::optional<QString> groupId);

  bool m_standalone;
  std::shared_ptr<DeviceGroupsPrompt> m_prompt;
  bool m_loading = true;
  QList<DeviceGroup> m_groups;
  std::optional<QString> m_busyId;
};
