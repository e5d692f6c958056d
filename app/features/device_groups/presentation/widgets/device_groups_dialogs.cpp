#include "features/device_groups/presentation/widgets/device_groups_dialogs.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/devices/domain/device_type.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <utility>

QCoro::Task<std::optional<QString>> DeviceGroupsDialogs::askName(QString title, QString text, bool withHint,
                                                                 QString confirm) {
  QPointer<QWidget> context = m_context;
  if (!context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(context);
  HalvixTextFieldOptions options;
  options.label = t.extGroupsNameLabel();
  if (withHint) options.hint = t.extGroupsNameHint();
  auto* field = new HalvixTextField(options);
  field->setObjectName(QStringLiteral("device-groups-name-field"));
  field->setText(text);
  // The field dies with its panel; its text is read when the dialog closes.
  auto typed = std::make_shared<QString>(text);
  field->setOnChanged([typed](const QString& value) { *typed = value; });
  HalvixDialogOptions dialog;
  const std::optional<bool> answer = co_await HalvixDialog::show<bool>(context, title, field, confirm, dialog);
  if (!answer || !*answer) co_return std::nullopt;
  co_return QString(*typed);
}

QCoro::Task<std::optional<QString>> DeviceGroupsDialogs::askNewGroupName() {
  if (!m_context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(m_context);
  const std::optional<QString> name = co_await askName(t.extGroupsNewTitle(), QString(), true, t.extGroupsCreate());
  co_return name;
}

QCoro::Task<std::optional<QString>> DeviceGroupsDialogs::askGroupName(QString current) {
  if (!m_context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(m_context);
  const std::optional<QString> name = co_await askName(t.extGroupsEditTitle(), current, false, t.commonSave());
  co_return name;
}

QCoro::Task<bool> DeviceGroupsDialogs::confirmDelete(QString groupName) {
  QPointer<QWidget> context = m_context;
  if (!context) co_return false;
  const AppLocalizations& t = AppLocalizations::of(context);
  auto* text = new QLabel(t.extGroupsDeleteConfirm(groupName));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  HalvixDialogOptions options;
  options.confirmVariant = HalvixButtonVariant::danger;
  const std::optional<bool> answer =
      co_await HalvixDialog::show<bool>(context, t.extGroupsDeleteTitle(), text, t.commonDelete(), options);
  co_return answer.value_or(false);
}

QCoro::Task<std::optional<DeviceGroupsPrompt::GroupAction>> DeviceGroupsDialogs::chooseGroupAction(
    DeviceGroup group, QList<GroupAction> offered) {
  QPointer<QWidget> context = m_context;
  if (!context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(context);
  auto build = [offered, &t](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("device-groups-options"));
    auto* column = new QVBoxLayout(list);
    for (const GroupAction action : offered) {
      QString label;
      HalvixButtonVariant variant = HalvixButtonVariant::ghost;
      switch (action) {
      case GroupAction::assignDevices: label = t.extGroupsAssignDevices(); break;
      case GroupAction::turnAllOn: label = t.extGroupsTurnAllOn(); break;
      case GroupAction::turnAllOff: label = t.extGroupsTurnAllOff(); break;
      case GroupAction::editName: label = t.extGroupsEditName(); break;
      case GroupAction::remove:
        label = t.commonDelete();
        variant = HalvixButtonVariant::danger;
        break;
      }
      auto* entry = new HalvixButton(label, [close, action] { close(static_cast<int>(action)); }, variant);
      entry->setObjectName(QStringLiteral("device-groups-option-%1").arg(static_cast<int>(action)));
      column->addWidget(entry);
    }
    return list;
  };
  const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(context, build, group.name);
  if (!picked || !picked->isValid()) co_return std::nullopt;
  co_return static_cast<GroupAction>(picked->toInt());
}

QCoro::Task<std::optional<QSet<QString>>> DeviceGroupsDialogs::chooseDevices(DeviceGroup group,
                                                                             QList<GroupDeviceOption> options,
                                                                             QSet<QString> selection) {
  QPointer<QWidget> context = m_context;
  if (!context) co_return std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixColors c = hv(context);
  auto chosen = std::make_shared<QSet<QString>>(selection);
  auto build = [chosen, options, group, &t, c](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("device-groups-devices"));
    auto* column = new QVBoxLayout(sheet);
    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(t.extGroupsDevicesInGroup(group.name));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(c.text.name()));
    auto* count = new QLabel(t.extGroupsSelectedCount(chosen->size()));
    count->setObjectName(QStringLiteral("device-groups-selected"));
    count->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
    heading->addWidget(title, 1);
    heading->addWidget(count);
    column->addLayout(heading);
    // A long list scrolls inside the sheet; each row keeps its own height.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    for (const GroupDeviceOption& option : options) {
      const QString id = option.id;
      // The family as the user reads it; a family without a label keeps its name.
      const std::optional<DeviceType> type = DeviceTypes::fromLowerWord(option.kind.toLower());
      const QString kind = type ? DeviceTypes::label(*type, t) : option.kind;
      auto* box = new HalvixCheckbox(chosen->contains(id), [chosen, id, count, &t](bool on) {
        if (on) chosen->insert(id);
        else chosen->remove(id);
        count->setText(t.extGroupsSelectedCount(chosen->size()));
      }, option.name + QStringLiteral(" · ") + kind);
      box->setObjectName(QStringLiteral("device-groups-device-") + id);
      box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
      rowsColumn->addWidget(box);
    }
    rowsColumn->addStretch(1);
    scroll->setWidget(rows);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new HalvixButton(t.commonCancel(), [close] { close(QVariant()); }, HalvixButtonVariant::secondary);
    auto* save = new HalvixButton(t.commonSave(), [close] { close(true); });
    save->setObjectName(QStringLiteral("device-groups-devices-save"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    return sheet;
  };
  const std::optional<QVariant> saved = co_await HalvixBottomSheet::show<QVariant>(context, build, QString(), true);
  if (!saved || !saved->isValid()) co_return std::nullopt;
  co_return QSet<QString>(*chosen);
}
