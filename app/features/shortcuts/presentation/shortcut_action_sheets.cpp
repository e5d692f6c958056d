/*
 * Opens the bottom sheets that configure one action and turns what they close with into an
 * optional action. Each configure function hands openSheet a builder; the Done button copies the
 * action with the new values, wraps it in a QVariant and closes the route with it, which resumes
 * the waiting coroutine. Text and message sheets run through ShortcutSheetBody, which calls its
 * build function again when the language changes. The device sheet redraws from its members
 * instead, first with a spinner and then with the loaded devices.
 */
#include "features/shortcuts/presentation/shortcut_action_sheets.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/local_ai/iot_command_service.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/route.h"
#include "l10n/keys/ext.h"

#include <QCoreApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <memory>

namespace {

using Close = HalvixOverlayPresenter::Close;

// The callback may be empty: the device sheet passes an empty one, and disables the button, while
// no device can be chosen.
HalvixButton* doneButton(const AppLocalizations& t, std::function<void()> onPressed) {
  auto* done = new HalvixButton(t.text(tx::extShortcutDone), std::move(onPressed));
  done->setObjectName(QStringLiteral("shortcut-sheet-done"));
  done->setFullWidth(true);
  return done;
}

QCoro::Task<std::optional<ShortcutAction>> openSheet(QWidget* context, HalvixBottomSheet::ContentBuilder build,
                                                     QString title) {
  const std::optional<QVariant> result =
      co_await HalvixBottomSheet::show<QVariant>(context, std::move(build), std::move(title));
  // A dismissed sheet has no result, and a value that cannot become a ShortcutAction is treated
  // the same way, so callers only have to tell an action from nothing.
  if (!result || !result->canConvert<ShortcutAction>()) co_return std::nullopt;
  co_return result->value<ShortcutAction>();
}

// The object name is more than a label here: rebuild() keeps typed text under it, so two fields of
// one sheet need different names.
HalvixTextField* sheetField(const QString& name, const QString& label, const QString& hint, int lines,
                            const std::optional<QString>& text) {
  HalvixTextFieldOptions options;
  options.label = label;
  options.hint = hint;
  options.maxLines = lines;
  auto* field = new HalvixTextField(options);
  field->setObjectName(name);
  field->setText(text.value_or(QString()));
  return field;
}

}  // namespace

QCoro::Task<std::optional<ShortcutAction>> ShortcutActionSheets::configureDeviceAction(QWidget* context,
                                                                                        ShortcutAction action) {
  const QString title = ShortcutActionTypeX::label(action.type, AppLocalizations::of(context));
  auto sheet = [action](const Close& close) -> QWidget* {
    // Done receives its own copy of the close callback, so pressing the button ends the route with
    // the configured action as its result.
    return new ShortcutDeviceSheet(action, [close](const ShortcutAction& a) { close(QVariant::fromValue(a)); });
  };
  auto result = co_await openSheet(context, sheet, title);
  co_return result;
}

QCoro::Task<std::optional<ShortcutAction>> ShortcutActionSheets::configureTextAction(
    QWidget* context, ShortcutAction action, std::function<QString(const AppLocalizations&)> hint) {
  const ShortcutActionType type = action.type;
  // A function rather than a finished string, because the sheet asks for its title again in the
  // new language. It captures just the type, which is all the label depends on.
  auto title = [type](const AppLocalizations& t) { return ShortcutActionTypeX::label(type, t); };
  auto sheet = [action, hint, title](const Close& close) -> QWidget* {
    return new ShortcutSheetBody(
        [action, hint, close](QVBoxLayout* layout, const AppLocalizations& t) {
          auto* prompt = sheetField(QStringLiteral("shortcut-sheet-prompt"), t.text(tx::extShortcutPromptLabel), hint(t),
                                    3, action.text);
          layout->addWidget(prompt);
          // The button refers to the field through a guarded pointer, since both are deleted and
          // made again on a language change. A field that is gone counts as empty text.
          QPointer<HalvixTextField> field(prompt);
          layout->addWidget(doneButton(t, [close, action, field] {
            ShortcutActionChanges changes;
            // Text made only of spaces ends up as an empty string, and it is still assigned to the
            // changes.
            changes.text = field ? field->text().trimmed() : QString();
            close(QVariant::fromValue(action.copyWith(changes)));
          }));
        },
        title);
  };
  auto result = co_await openSheet(context, sheet, title(AppLocalizations::of(context)));
  co_return result;
}

QCoro::Task<std::optional<ShortcutAction>> ShortcutActionSheets::configureMessageAction(QWidget* context,
                                                                                         ShortcutAction action) {
  auto title = [](const AppLocalizations& t) { return t.text(tx::extShortcutSendMessageTitle); };
  auto sheet = [action, title](const Close& close) -> QWidget* {
    return new ShortcutSheetBody(
        [action, close](QVBoxLayout* layout, const AppLocalizations& t) {
          // What is typed here becomes recipientUserId, with nothing but the surrounding spaces
          // removed.
          auto* to = sheetField(QStringLiteral("shortcut-sheet-recipient"), t.text(tx::extShortcutRecipientLabel),
                                t.text(tx::extShortcutRecipientHint), 1, action.recipientUserId);
          auto* message = sheetField(QStringLiteral("shortcut-sheet-message"), t.text(tx::extShortcutMessageLabel),
                                     t.text(tx::extShortcutMessageHint), 3, action.text);
          layout->addWidget(to);
          layout->addWidget(message);
          QPointer<HalvixTextField> toField(to);
          QPointer<HalvixTextField> bodyField(message);
          layout->addWidget(doneButton(t, [close, action, toField, bodyField] {
            ShortcutActionChanges changes;
            changes.recipientUserId = toField ? toField->text().trimmed() : QString();
            changes.text = bodyField ? bodyField->text().trimmed() : QString();
            close(QVariant::fromValue(action.copyWith(changes)));
          }));
        },
        title);
  };
  auto result = co_await openSheet(context, sheet, title(AppLocalizations::of(context)));
  co_return result;
}

// Builds the content at once, in the current language. The title is not applied here because the
// widget is not on a sheet yet; the first title goes in through openSheet, and m_title serves the
// later rebuilds.
ShortcutSheetBody::ShortcutSheetBody(Build build, Title title, QWidget* parent)
    : QWidget(parent), m_build(std::move(build)), m_title(std::move(title)) {
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 16);
  m_column->setSpacing(14);
  m_build(m_column, AppLocalizations::of(this));
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { rebuild(); });
}

// Climbs the parents until it meets the bottom sheet by its object name, then sets the heading
// found there. Content that is not on a sheet is left alone, so a language change that comes early
// does no harm.
void ShortcutSheetBody::retitle(QWidget* content, const QString& title) {
  QWidget* sheet = content;
  while (sheet && sheet->objectName() != QLatin1String("halvix-bottom-sheet")) sheet = sheet->parentWidget();
  if (!sheet) return;
  // The sheet's own heading, not a label of the content.
  for (QLabel* label : sheet->findChildren<QLabel*>(QStringLiteral("halvix-overlay-title")))
    if (!content->isAncestorOf(label)) label->setText(title);
}

// Runs the build function again without losing input: the typed text is collected first, then the
// old widgets go, then the new fields get their text back by object name. Collecting after the
// deletion would find nothing.
void ShortcutSheetBody::rebuild() {
  QHash<QString, QString> typed;
  for (HalvixTextField* field : findChildren<HalvixTextField*>())
    if (!field->objectName().isEmpty()) typed.insert(field->objectName(), field->text());
  // A layout does not own the widgets of its items, so widget and item are deleted separately.
  // Deleting at once, not later, also keeps the old fields out of the second findChildren below.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  m_build(m_column, t);
  for (HalvixTextField* field : findChildren<HalvixTextField*>()) {
    // The build function fills fields from the original action, so the typed text has to be set
    // afterwards. With "Hello" stored and "Hello there" typed, the new field holds "Hello" for a
    // moment and then "Hello there".
    const auto kept = typed.constFind(field->objectName());
    if (kept != typed.constEnd()) field->setText(*kept);
  }
  if (m_title) retitle(this, m_title(t));
}

// m_desired is read from m_action, not from the parameter, which has been moved from by then. This
// relies on m_action being declared before m_desired in the class.
ShortcutDeviceSheet::ShortcutDeviceSheet(ShortcutAction action, Done done, QWidget* parent)
    : QWidget(parent), m_action(std::move(action)), m_done(std::move(done)), m_desired(m_action.desired) {
  setObjectName(QStringLiteral("shortcut-device-sheet"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 16);
  m_column->setSpacing(14);
  followLanguage();
  // Switching everything needs no device, so this type skips the load and shows its final form
  // straight away.
  if (isAll()) {
    m_loading = false;
    render();
    return;
  }
  // Draws the spinner before the load starts; load() calls render() again when the devices are
  // there.
  render();
  fireAndForget(load(), QStringLiteral("shortcuts.device_sheet"));
}

// Nothing has to be saved around this redraw, unlike in ShortcutSheetBody, because the choices
// live in m_device, m_socket and m_desired and not in the widgets.
void ShortcutDeviceSheet::followLanguage() {
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    render();
    ShortcutSheetBody::retitle(this, ShortcutActionTypeX::label(m_action.type, AppLocalizations::of(this)));
  });
}

QCoro::Task<> ShortcutDeviceSheet::load() {
  // The sheet may be dismissed while the devices are loading; without this guard the lines after
  // the wait would write to a deleted widget.
  QPointer<ShortcutDeviceSheet> self(this);
  co_await IotCommandService::instance().loadDevices();
  if (!self) co_return;
  m_devices = IotCommandService::instance().devices();
  m_device.reset();
  m_socket.reset();
  for (const ExtensionModel& d : m_devices)
    if (m_action.deviceId && d.deviceId == *m_action.deviceId) {
      m_device = d;
      break;
    }
  // Falls back to the first device when the action names none or names one that is not in the
  // list. With devices A and C and an action for B, A is preselected; an empty list leaves
  // m_device unset.
  if (!m_device && !m_devices.isEmpty()) m_device = m_devices.first();
  if (m_device) {
    for (const SocketModel& s : m_device->sockets)
      if (m_action.socketId && s.socketId == *m_action.socketId) {
        m_socket = s;
        break;
      }
    // The same rule for sockets, applied to the device just chosen: the action's socket if that
    // device has it, otherwise its first, or none if it has no sockets.
    if (!m_socket && !m_device->sockets.isEmpty()) m_socket = m_device->sockets.first();
  }
  m_loading = false;
  render();
}

// Called through the event queue by the device dropdown, so the index is checked against the list
// as it is now.
void ShortcutDeviceSheet::chooseDevice(int index) {
  if (index < 0 || index >= m_devices.size()) return;
  m_device = m_devices[index];
  // The old socket belongs to the previous device and must not be kept, or build() would pair it
  // with the new one.
  m_socket.reset();
  if (!m_device->sockets.isEmpty()) m_socket = m_device->sockets.first();
  render();
}

// Throws away the whole column and draws it again from the members. As it deletes the children at
// once, a child's own signal must not call it directly but has to queue the call, as the device
// dropdown does.
void ShortcutDeviceSheet::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  while (QLayoutItem* item = m_column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (m_loading) {
    auto* spinner = new HalvixSpinner(28, this);
    spinner->setObjectName(QStringLiteral("shortcut-sheet-loading"));
    m_column->addWidget(spinner, 0, Qt::AlignCenter);
    return;
  }
  if (!isAll()) {
    if (m_devices.isEmpty()) {
      auto* none = new QLabel(t.text(tx::extShortcutNoDevicesAccount), this);
      none->setObjectName(QStringLiteral("shortcut-sheet-no-devices"));
      none->setTextFormat(Qt::PlainText);
      none->setWordWrap(true);
      none->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
      m_column->addWidget(none);
    } else {
      QStringList names;
      std::optional<int> selected;
      for (int i = 0; i < m_devices.size(); ++i) {
        names.append(m_devices[i].deviceName);
        if (m_device && m_devices[i].deviceId == m_device->deviceId) selected = i;
      }
      auto* devices = new HalvixDropdown(names, selected, [this](int i) {
        // Rebuilding inside the combo's own signal would delete it under itself.
        QMetaObject::invokeMethod(this, [this, i] { chooseDevice(i); }, Qt::QueuedConnection);
      }, t.text(tx::extShortcutDeviceLabel), this);
      devices->setObjectName(QStringLiteral("shortcut-sheet-device"));
      m_column->addWidget(devices);
    }
    // Only a socket action shows this second list; for a whole device the choice above is enough.
    if (needsSocket() && m_device) {
      QStringList names;
      std::optional<int> selected;
      for (int i = 0; i < m_device->sockets.size(); ++i) {
        const SocketModel& s = m_device->sockets[i];
        // An unnamed socket is listed under the general label, but m_socket keeps its empty name,
        // and that is what build() stores.
        names.append(s.name.isEmpty() ? t.text(tx::extShortcutSocketLabel) : s.name);
        if (m_socket && s.socketId == m_socket->socketId) selected = i;
      }
      auto* sockets = new HalvixDropdown(names, selected, [this](int i) {
        // Nothing else on the sheet depends on the socket, so remembering it is enough and no
        // redraw follows.
        if (m_device && i >= 0 && i < m_device->sockets.size()) m_socket = m_device->sockets[i];
      }, t.text(tx::extShortcutSocketLabel), this);
      sockets->setObjectName(QStringLiteral("shortcut-sheet-socket"));
      m_column->addWidget(sockets);
    }
  }
  auto* row = new QWidget(this);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  auto* state = new QLabel(m_desired ? t.text(tx::extShortcutTurnOn) : t.text(tx::extShortcutTurnOff), row);
  state->setObjectName(QStringLiteral("shortcut-sheet-state"));
  state->setTextFormat(Qt::PlainText);
  QFont bold = state->font();
  bold.setBold(true);
  state->setFont(bold);
  rowLayout->addWidget(state, 1);
  QPointer<QLabel> stateLabel(state);
  // The switch shows what it is told: it hears back its own change.
  auto self = std::make_shared<QPointer<HalvixSwitch>>();
  // The callback needs the switch that is only being constructed here, so it holds a shared slot
  // that is filled right after. The slot contains a guarded pointer and does not keep the switch
  // alive.
  auto* toggle = new HalvixSwitch(m_desired, [this, stateLabel, self](bool on) {
    m_desired = on;
    if (*self) (*self)->setValue(on);
    const AppLocalizations& texts = AppLocalizations::of(this);
    if (stateLabel) stateLabel->setText(on ? texts.text(tx::extShortcutTurnOn) : texts.text(tx::extShortcutTurnOff));
  }, std::nullopt, row);
  *self = toggle;
  toggle->setObjectName(QStringLiteral("shortcut-sheet-desired"));
  toggle->setAccessibleName(t.text(tx::extShortcutDesiredStateSemantic));
  rowLayout->addWidget(toggle);
  m_column->addWidget(row);
  const bool enabled = isAll() || m_device.has_value();
  auto* done = doneButton(t, enabled ? std::function<void()>([this] {
    if (m_done) m_done(build());
  }) : std::function<void()>());
  done->setEnabled(enabled);
  m_column->addWidget(done);
  // Queued so that the redraw and its caller finish first. When render() runs in the constructor
  // the widget is not on a route yet, and an immediate refit would find nothing to place.
  QMetaObject::invokeMethod(this, [this] { refit(); }, Qt::QueuedConnection);
}

// The sheet was placed for its loading state; once the choices are in, its
// route places it again for the height it needs now.
void ShortcutDeviceSheet::refit() {
  Route* route = Route::of(this);
  QWidget* panel = route ? route->page() : nullptr;
  QWidget* host = panel ? panel->parentWidget() : nullptr;
  if (!host) return;
  // Applies the pending layout now, so that the panel's size hint already counts the new children.
  if (panel->layout()) panel->layout()->activate();
  // Old and new size are equal: nothing is resized, but the host's resize handling runs once more
  // and can place the panel again.
  QResizeEvent resized(host->size(), host->size());
  QCoreApplication::sendEvent(host, &resized);
}

// Sets the fields that fit the action's type: always the desired state, the device's id and name
// unless the action is for everything, and the socket's only for a socket action.
ShortcutAction ShortcutDeviceSheet::build() const {
  ShortcutActionChanges changes;
  changes.desired = m_desired;
  if (!isAll() && m_device) {
    changes.deviceId = m_device->deviceId;
    changes.deviceName = m_device->deviceName;
    if (needsSocket() && m_socket) {
      changes.socketId = m_socket->socketId;
      changes.socketName = m_socket->name;
    }
  }
  return m_action.copyWith(changes);
}
