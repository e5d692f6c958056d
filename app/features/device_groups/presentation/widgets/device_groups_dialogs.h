/*
 * Puts each question of the prompt as a coroutine that ends with the user's answer, so the code
 * that asks awaits a plain value and needs no widget code of its own.
 */
#pragma once

// The groups manager's questions as the design system's dialogs and sheets.

#include "features/device_groups/presentation/controller/device_groups_prompt.h"

#include <QPointer>
#include <QWidget>

class DeviceGroupsDialogs final : public DeviceGroupsPrompt {
public:
  explicit DeviceGroupsDialogs(QWidget* context) : m_context(context) {}

  QCoro::Task<std::optional<QString>> askNewGroupName() override;
  QCoro::Task<std::optional<QString>> askGroupName(QString current) override;
  QCoro::Task<bool> confirmDelete(QString groupName) override;
  QCoro::Task<std::optional<GroupAction>> chooseGroupAction(DeviceGroup group, QList<GroupAction> offered) override;
  QCoro::Task<std::optional<QSet<QString>>> chooseDevices(DeviceGroup group, QList<GroupDeviceOption> options,
                                                          QSet<QString> selection) override;

private:
  QCoro::Task<std::optional<QString>> askName(QString title, QString text, bool withHint, QString confirm);
  // Not owned. A question can still be open when this widget is destroyed; the QPointer then reads
  // null, so it has to be checked again after a co_await.
  QPointer<QWidget> m_context;
};
