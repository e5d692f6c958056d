/*
 * Runs the manager's operations as coroutines: ask through the prompt, call DeviceGroupService,
 * then reload the list, except after a switch command, which changes nothing in it. Listeners
 * learn of new state through changed() and of results through message(). The controller can be
 * deleted while a coroutine waits, so those that use members afterwards hold a QPointer to it and
 * test that first.
 */
#include "features/device_groups/presentation/controller/device_groups_manager_controller.h"

#include "features/device_groups/services/device_group_service.h"
#include "l10n/keys/ext.h"

#include <QPointer>
#include <QSet>

#include <exception>
#include <utility>

namespace {

QString groupsErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

DeviceGroupsManagerController::DeviceGroupsManagerController(bool standalone,
                                                             std::shared_ptr<DeviceGroupsPrompt> prompt,
                                                             QObject* parent)
    : QObject(parent), m_standalone(standalone), m_prompt(std::move(prompt)) {}

// There is one mark, so a second operation's id replaces the first, and nullopt clears it whoever
// set it.
void DeviceGroupsManagerController::setBusy(std::optional<QString> groupId) {
  m_busyId = std::move(groupId);
  emit changed();
}

QCoro::Task<> DeviceGroupsManagerController::load() {
  QPointer<DeviceGroupsManagerController> self(this);
  m_loading = true;
  emit changed();
  try {
    const QList<DeviceGroup> groups = co_await DeviceGroupService::ensureDefaults();
    if (!self) co_return;
    m_groups = groups;
  } catch (const std::exception& e) {
    if (!self) co_return;
    emit message(AppLocalizations::of(this).text(tx::extGroupsLoadFailed, groupsErrorText(e)));
  }
  // Both the success and the failure path come through here, so the loading state ends either way.
  m_loading = false;
  emit changed();
}

QCoro::Task<> DeviceGroupsManagerController::pulled() {
  if (!m_standalone) co_return;
  co_await load();
}

QCoro::Task<> DeviceGroupsManagerController::createGroup() {
  QPointer<DeviceGroupsManagerController> self(this);
  // The local copy keeps the prompt alive while its own coroutine runs, even if the controller and
  // its reference go in the meantime.
  const std::shared_ptr<DeviceGroupsPrompt> prompt = m_prompt;
  const std::optional<QString> answer = co_await prompt->askNewGroupName();
  if (!self || !answer) co_return;
  const QString name = answer->trimmed();
  if (name.isEmpty()) co_return;
  try {
    (void)co_await DeviceGroupService::create(name);
    if (!self) co_return;
    // load() catches its own errors, so a failed reload is reported as a loading failure and not
    // as a failure to create the group, which by then exists.
    co_await load();
  } catch (const std::exception& e) {
    if (self) emit message(AppLocalizations::of(this).text(tx::extGroupsCreateFailed, groupsErrorText(e)));
  }
}

// The group is taken by value because a reload can replace m_groups during a wait, and a reference
// into that list would dangle.
QCoro::Task<> DeviceGroupsManagerController::showGroupOptions(DeviceGroup group) {
  using Action = DeviceGroupsPrompt::GroupAction;
  QPointer<DeviceGroupsManagerController> self(this);
  const std::shared_ptr<DeviceGroupsPrompt> prompt = m_prompt;
  QList<Action> offered{Action::assignDevices};
  // A controllable group gets five entries; any other gets three: assign, rename and delete.
  if (group.canControl) offered << Action::turnAllOn << Action::turnAllOff;
  offered << Action::editName << Action::remove;
  const std::optional<Action> chosen = co_await prompt->chooseGroupAction(group, offered);
  // An answer that was not offered is dropped like a cancel.
  if (!self || !chosen || !offered.contains(*chosen)) co_return;
  switch (*chosen) {
  case Action::assignDevices:
    co_await assignDevices(group);
    break;
  case Action::turnAllOn:
    co_await controlAll(group, QStringLiteral("on"));
    break;
  case Action::turnAllOff:
    co_await controlAll(group, QStringLiteral("off"));
    break;
  case Action::editName:
    co_await editGroup(group);
    break;
  case Action::remove:
    co_await deleteGroup(group);
    break;
  }
}

QCoro::Task<> DeviceGroupsManagerController::editGroup(DeviceGroup group) {
  QPointer<DeviceGroupsManagerController> self(this);
  const std::shared_ptr<DeviceGroupsPrompt> prompt = m_prompt;
  const std::optional<QString> answer = co_await prompt->askGroupName(group.name);
  if (!self || !answer) co_return;
  const QString name = answer->trimmed();
  // The comparison uses the trimmed text, so "Kitchen " for "Kitchen" sends no request.
  if (name.isEmpty() || name == group.name) co_return;
  setBusy(group.id);
  try {
    co_await DeviceGroupService::update(group.id, name);
    // The reload runs before the mark is cleared, so the group stays busy until the list has been
    // fetched again.
    if (self) co_await load();
  } catch (const std::exception& e) {
    if (self) emit message(AppLocalizations::of(this).text(tx::extGroupsUpdateFailed, groupsErrorText(e)));
  }
  if (self) setBusy(std::nullopt);
}

QCoro::Task<> DeviceGroupsManagerController::deleteGroup(DeviceGroup group) {
  QPointer<DeviceGroupsManagerController> self(this);
  const std::shared_ptr<DeviceGroupsPrompt> prompt = m_prompt;
  const bool confirmed = co_await prompt->confirmDelete(group.name);
  if (!self || !confirmed) co_return;
  setBusy(group.id);
  try {
    co_await DeviceGroupService::remove(group.id);
    if (self) co_await load();
  } catch (const std::exception& e) {
    if (self) emit message(AppLocalizations::of(this).text(tx::extGroupsDeleteFailed, groupsErrorText(e)));
  }
  if (self) setBusy(std::nullopt);
}

QCoro::Task<> DeviceGroupsManagerController::controlAll(DeviceGroup group, QString action) {
  // The options sheet already leaves the switch entries out for such a group, but this method is
  // public and can be called without it.
  if (!group.canControl) co_return;
  QPointer<DeviceGroupsManagerController> self(this);
  setBusy(group.id);
  try {
    co_await DeviceGroupService::control(group.id, action);
    if (self) emit message(AppLocalizations::of(this).text(tx::extGroupsCommandSent, action));
  } catch (const std::exception& e) {
    if (self) emit message(AppLocalizations::of(this).text(tx::extGroupsSendCommandFailed, groupsErrorText(e)));
  }
  if (self) setBusy(std::nullopt);
}

QCoro::Task<> DeviceGroupsManagerController::assignDevices(DeviceGroup group) {
  QPointer<DeviceGroupsManagerController> self(this);
  const std::shared_ptr<DeviceGroupsPrompt> prompt = m_prompt;
  setBusy(group.id);
  QList<GroupDeviceOption> options;
  try {
    options = co_await DeviceGroupService::availableDevices();
  } catch (const std::exception& e) {
    if (!self) co_return;
    emit message(AppLocalizations::of(this).text(tx::extGroupsLoadDevicesFailed, groupsErrorText(e)));
    // This path returns early and has to clear the mark itself.
    setBusy(std::nullopt);
    co_return;
  }
  if (!self) co_return;
  // The mark covers the fetch only; it is off while the user chooses and set again for saving.
  setBusy(std::nullopt);
  if (options.isEmpty()) {
    emit message(AppLocalizations::of(this).text(tx::extGroupsNoDevicesToAssign));
    co_return;
  }
  // The set drops repeats: a, b, a starts as a and b.
  const QSet<QString> start(group.deviceIds.begin(), group.deviceIds.end());
  const std::optional<QSet<QString>> chosen = co_await prompt->chooseDevices(group, options, start);
  if (!self || !chosen) co_return;
  setBusy(group.id);
  try {
    co_await DeviceGroupService::setDevices(group.id, group.deviceIds, *chosen);
    if (self) co_await load();
  } catch (const std::exception& e) {
    if (self) emit message(AppLocalizations::of(this).text(tx::extGroupsUpdateDevicesFailed, groupsErrorText(e)));
  }
  if (self) setBusy(std::nullopt);
}
