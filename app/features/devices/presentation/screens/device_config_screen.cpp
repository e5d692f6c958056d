/*
 * Shows one device's configuration and redraws just the parts whose state moved. Controller
 * signals, language and theme changes meet in scheduleRender(), which queues a single render().
 * That builds a skeleton of empty sections when a device appears, and updateSections() then gives
 * each section a text key made from what it shows and refills it when the key differs. Three
 * setting cards outlive these refills and are moved from one holder to the next. The controller
 * reaches dialogs, sheets and navigation through ports set in the constructor, and loading starts
 * with the first show.
 */
#include "features/devices/presentation/screens/device_config_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_control_glyphs.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/controller/device_config_controller.h"
#include "features/devices/presentation/controller/firmware_update_controller.h"
#include "features/devices/presentation/widgets/device_actions_card.h"
#include "features/devices/presentation/widgets/device_config_hero.h"
#include "features/devices/presentation/widgets/device_config_parts.h"
#include "features/devices/presentation/widgets/device_frozen_banner.h"
#include "features/devices/presentation/widgets/device_settings_cards.h"
#include "features/devices/presentation/widgets/device_sockets_section.h"
#include "features/devices/presentation/widgets/firmware_picker_panel.h"
#include "features/devices/presentation/widgets/voice_assistant_card.h"
#include "features/devices/presentation/widgets/socket_edit_sheet.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"
#include "l10n/keys/settings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>

namespace {

// The line under the device's title. The switch has no default, so the empty return at the end
// covers a value that matches no case.
QString configHeroSubtitle(const DeviceConfigController& ctl, const AppLocalizations& t) {
  switch (ctl.type()) {
    case DeviceConfigType::extension: {
      // Without a device the list is empty and the summary counts 0 and 0. The conditional makes a
      // temporary copy, which the const reference keeps alive to the end of the block.
      const auto& sockets = ctl.device() ? ctl.device()->sockets : QList<SocketModel>{};
      const qint64 on = std::count_if(sockets.begin(), sockets.end(), [](const SocketModel& s) { return s.status; });
      // Total first, then those switched on: four sockets with two on pass 4 and 2.
      return t.text(tx::devicesSocketCountSummary, sockets.size(), on);
    }
    case DeviceConfigType::temperature: return t.text(tx::settingsDeviceTypeTemperature);
    case DeviceConfigType::camera: return t.text(tx::settingsDeviceTypeCamera);
    case DeviceConfigType::flameDetector: return t.text(tx::settingsDeviceTypeFlame);
    case DeviceConfigType::gasDetector: return t.text(tx::settingsDeviceTypeGas);
    case DeviceConfigType::smokeDetector: return t.text(tx::settingsDeviceTypeSmoke);
    case DeviceConfigType::curtain: return t.text(tx::settingsDeviceTypeCurtain);
    case DeviceConfigType::garageDoor: return t.text(tx::settingsDeviceTypeGarage);
    case DeviceConfigType::window: return t.text(tx::settingsDeviceTypeWindow);
    case DeviceConfigType::doorRail: return t.text(tx::settingsDeviceTypeDoorRail);
    case DeviceConfigType::blind: return t.text(tx::settingsDeviceTypeBlind);
    case DeviceConfigType::voiceHub: return t.text(tx::settingsDeviceTypeVoiceHub);
    case DeviceConfigType::hub:
      // The version is named just when it is known; an empty one falls back to the plain hub
      // label.
      return ctl.frameworkVersion().isEmpty() ? t.text(tx::settingsDeviceTypeHub) : t.text(tx::devicesConfigHubVersion, ctl.frameworkVersion());
  }
  return {};
}

// The rename dialog's panel: the name field with its own error, Cancel and Save.
QWidget* configRenamePanel(QWidget* context, const QString& current, const QString& error,
                           const HalvixOverlayPresenter::Close& close) {
  using namespace DeviceConfigParts;
  const HalvixColors c = hv(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("device-config-rename-dialog"));
  panel->setMinimumWidth(360);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, c.surface);
  panel->setPalette(pal);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(22, 20, 22, 18);
  column->setSpacing(0);
  column->addWidget(label(t.text(tx::devicesConfigRenameTitle), 18, 700, c.text, panel));
  column->addSpacing(16);
  HalvixTextFieldOptions options;
  options.label = t.text(tx::devicesConfigDeviceNameField);
  auto* field = new HalvixTextField(options, panel);
  field->setObjectName(QStringLiteral("device-config-rename-field"));
  field->setText(current);
  // Shared by the two callbacks below, which run after this function has returned. It starts true
  // when the dialog opens with an error already showing.
  auto errorShown = std::make_shared<bool>(!error.isEmpty());
  if (!error.isEmpty()) field->setErrorText(error);
  // Set after setText(), so filling in the current name does not count as an edit and leaves an
  // initial error standing. The first change removes the error; the flag spares later keystrokes
  // the call.
  field->setOnChanged([field, errorShown](const QString&) {
    if (!*errorShown) return;
    *errorShown = false;
    field->setErrorText(std::nullopt);
  });
  column->addWidget(field);
  column->addSpacing(22);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new HalvixButton(t.text(tx::commonCancel), [close] { close(QVariant()); }, HalvixButtonVariant::ghost,
                                  HalvixButtonSize::sm, panel);
  cancel->setObjectName(QStringLiteral("device-config-rename-cancel"));
  auto* save = new HalvixButton(t.text(tx::commonSave), {}, HalvixButtonVariant::primary, HalvixButtonSize::sm, panel);
  save->setObjectName(QStringLiteral("device-config-rename-save"));
  save->setOnPressed([field, errorShown, close, context = QPointer<QWidget>(context)] {
    // Surrounding spaces are dropped before the test: "  Lamp " closes the dialog with "Lamp",
    // while a name of nothing but spaces keeps it open and shows the error.
    const QString name = field->text().trimmed();
    if (!name.isEmpty()) {
      close(QVariant(name));
      return;
    }
    *errorShown = true;
    field->setErrorText(AppLocalizations::of(context.data()).text(tx::devicesConfigEnterDeviceName));
  });
  buttons->addWidget(cancel);
  buttons->addSpacing(10);
  buttons->addWidget(save);
  column->addLayout(buttons);
  return panel;
}

}  // namespace

void DeviceConfigScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("DeviceConfigScreen"), [](const RouteTarget& target, Route& route) -> QWidget* {
    // Typed input on the target wins; the route's arguments are the fallback.
    return new DeviceConfigScreen(target.input ? *target.input : route.arguments());
  });
}

// The arguments are just stored here; showEvent() passes them to the controller later.
DeviceConfigScreen::DeviceConfigScreen(QVariant routeArguments, QWidget* parent)
    : QWidget(parent), m_arguments(std::move(routeArguments)) {
  setObjectName(QStringLiteral("device-config-screen"));
  // The ports and callbacks below hold this guarded pointer, because a dialog or a push can still
  // be under way when the page is destroyed.
  QPointer<DeviceConfigScreen> self(this);
  DeviceConfigPorts ports;
  ports.confirm = [self](QString title, QString body) -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto* text = DeviceConfigParts::label(body, 14, 400, hv(self).text);
    text->setWordWrap(true);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    const std::optional<bool> answer = co_await HalvixDialog::show<bool>(
        self, std::move(title), text, AppLocalizations::of(self.data()).text(tx::devicesConfirm), std::move(options));
    // No answer counts as a refusal.
    co_return answer.value_or(false);
  };
  ports.askDeviceName = [self](QString current, QString error) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    HalvixOverlayPresenter::Request request;
    request.kind = HalvixOverlayPresenter::Kind::dialog;
    request.name = QStringLiteral("device-config-rename");
    QPointer<QWidget> context(self.data());
    request.build = [context, current, error](const HalvixOverlayPresenter::Close& close) {
      return configRenamePanel(context, current, error, close);
    };
    const QVariant result = co_await HalvixOverlayPresenter::instance().present(self, std::move(request));
    // Save closes with a QString, Cancel with an empty QVariant. Testing the type tells the two
    // apart, and anything that is not a name becomes "nothing".
    if (result.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return result.toString();
  };
  ports.editSocket = [self](QString name, QString icon) -> QCoro::Task<std::optional<SocketEdit>> {
    if (!self) co_return std::nullopt;
    QPointer<QWidget> context(self.data());
    auto build = [context, name, icon](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      // An overlay closes with a QVariant, so the edit is packed into a map here and unpacked
      // after the await. The keys "name", "icon" and "delete" must match on both sides, as a
      // missing one would silently read as empty or false.
      return new SocketEditSheet(name, icon, [close](const SocketEdit& edit) {
        close(QVariantMap{{QStringLiteral("name"), edit.name}, {QStringLiteral("icon"), edit.icon},
                          {QStringLiteral("delete"), edit.deleteRequested}});
      }, context);
    };
    const std::optional<QVariant> result = co_await HalvixBottomSheet::show(self, build, QString(), true);
    if (!result || result->typeId() != QMetaType::QVariantMap) co_return std::nullopt;
    const QVariantMap m = result->toMap();
    co_return SocketEdit{m.value(QStringLiteral("name")).toString(), m.value(QStringLiteral("icon")).toString(),
                         m.value(QStringLiteral("delete")).toBool()};
  };
  ports.push = [self](QString route, QVariantMap arguments) -> QCoro::Task<> {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    if (!nav) co_return;
    co_await nav->push(route, arguments);
  };
  ports.close = [self](QVariant result) {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    Route* route = self ? Route::of(self) : nullptr;
    // Pops just while this page's route is the current one; otherwise the pop would take away a
    // page lying above it.
    if (nav && route && route->isCurrent()) nav->pop(result);
  };
  m_controller = new DeviceConfigController(std::move(ports), this);
  m_controller->firmware()->setPicker(FirmwarePickerPanel::dialogOver(this));

  m_title = DeviceConfigParts::label(QString(), 18, 700, hv(this).text, this);
  m_title->setObjectName(QStringLiteral("device-config-app-title"));
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("device-config-scroll"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_addSocket = new HalvixButton(AppLocalizations::of(this).text(tx::devicesConfigAddSocket), [self] {
    if (self) fireAndForget(self->m_controller->addSocket(), QStringLiteral("device_config.add_socket"));
  });
  m_addSocket->setObjectName(QStringLiteral("device-config-add-socket"));
  m_addSocket->setVariant(HalvixButtonVariant::primary);
  m_addSocket->setIcon(QIcon(HalvixControlGlyphs::pixmap(HalvixControlGlyph::add, 40, Qt::black)));

  DashboardScaffoldOptions options;
  options.titleWidget = m_title;
  options.currentRoute = QStringLiteral("/dashboard/configuration");
  options.body = m_scroll;
  options.floatingActionButton = m_addSocket;
  // The refresh callback is handed to the scaffold, so it checks that the controller still exists.
  QPointer<DeviceConfigController> reloadable(m_controller);
  options.onRefresh = [reloadable] {
    // A refresh during a load is ignored, so two pulls in a row do not start two loads.
    if (reloadable && !reloadable->loading()) fireAndForget(reloadable->load(), QStringLiteral("device_config.refresh"));
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scaffold);

  connect(m_controller, &DeviceConfigController::changed, this, [this] { scheduleRender(); });
  // A new look or language builds every section again.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    // m_look is the first part of each section key. Raising it makes all the stored keys stale,
    // and the next render refills the sections on show.
    ++m_look;
    scheduleRender();
  });
  HalvixContext::onThemeChanged(this, [this] {
    ++m_look;
    scheduleRender();
  });
  // Called directly, so the page has a body before the controller is started.
  render();
}

DeviceConfigScreen::~DeviceConfigScreen() {
  // The controller is a child: it goes after this page is already a bare
  // widget, so what it says on its way out must not reach the page.
  if (m_controller) m_controller->disconnect(this);
}

void DeviceConfigScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget gets a show event each time it is shown again, for instance after being hidden. The
  // flag keeps the controller from being started a second time.
  if (m_started) return;
  m_started = true;
  m_controller->start(m_arguments);
}

void DeviceConfigScreen::scheduleRender() {
  if (m_renderPending) return;
  m_renderPending = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before render(), so a change reported during the render is queued and not lost.
    m_renderPending = false;
    render();
  });
}

// Updates the title and the Add button in place, then the body. The skeleton is built anew while
// there is no device, when the first one arrives, or when the scroll area is empty; otherwise
// updateSections() does the work alone.
void DeviceConfigScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const DeviceConfigController& ctl = *m_controller;
  m_title->setText(ctl.device() ? ctl.deviceTitle() : t.text(tx::devicesConfigFallbackTitle));
  // The title label is not rebuilt, so its colour has to be set again after a theme change.
  QPalette pal = m_title->palette();
  pal.setColor(QPalette::WindowText, hv(this).text);
  m_title->setPalette(pal);
  m_addSocket->setLabel(t.text(tx::devicesConfigAddSocket));
  // Adding sockets is offered to the owner of a plug, and not before the device is known.
  m_addSocket->setVisible(ctl.device() && ctl.isPlug() && ctl.isOwner());

  // The body stays while a device is shown; only the sections whose state
  // moved are built again, so the page keeps its place, its focus and what
  // is being edited when live events arrive.
  if (!ctl.device() || !m_bodyHasDevice || !m_scroll->widget()) {
    // The long-lived cards move to the page first. They are children of the old body and would be
    // deleted along with it.
    for (QWidget* card : {m_voiceCard.data(), m_autoUpdateCard.data(), m_deepSleepCard.data()}) {
      if (!card) continue;
      card->hide();
      card->setParent(this);
    }
    // Taken out by hand because setWidget() deletes the previous widget on the spot, and a handler
    // inside it may still be running. deleteLater() below waits until that has returned.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(buildBody());
    if (old) old->deleteLater();
  }
  // Reads the flag as buildBody() may just have set it.
  if (m_bodyHasDevice) updateSections();
}

// Builds the frame of the page: a spinner or a "not found" line without a device, otherwise a
// column of empty holders. Filling them is left to updateSections(), which must run afterwards.
QWidget* DeviceConfigScreen::buildBody() {
  using namespace DeviceConfigParts;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const DeviceConfigController& ctl = *m_controller;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("device-config-body"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);
  // Remembers which kind of body this is. render() compares it with the controller to notice that
  // a device has arrived.
  m_bodyHasDevice = ctl.device().has_value();

  if (!ctl.device()) {
    column->addStretch(1);
    if (ctl.loading()) {
      auto* spinner = new HalvixSpinner(28, content);
      spinner->setObjectName(QStringLiteral("device-config-spinner"));
      column->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
      QLabel* none = label(t.text(tx::devicesConfigDeviceNotFound), 15, 500, c.textMuted, content);
      none->setObjectName(QStringLiteral("device-config-not-found"));
      none->setAlignment(Qt::AlignCenter);
      column->addWidget(none, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    return content;
  }

  auto place = [&](Section& section) {
    // Resetting the section drops its old key and `filled` mark. With those left in place, an
    // unchanged key would make updateSection() skip the new holder and leave it empty.
    section = Section{};
    section.holder = new QWidget(content);
    auto* own = new QVBoxLayout(section.holder);
    own->setContentsMargins(0, 0, 0, 0);
    own->setSpacing(0);
    column->addWidget(section.holder);
  };
  // The calls set the order on the page. A section without anything to show keeps its place,
  // hidden.
  place(m_hero);
  place(m_frozen);
  column->addSpacing(14);
  place(m_sockets);
  place(m_actions);
  place(m_voice);
  place(m_autoUpdate);
  place(m_deepSleep);
  column->addSpacing(80);
  column->addStretch(1);
  return content;
}

// Refills one section when it is shown and its key has changed. `fill` gets the emptied column and
// the holder that is to own the new widgets.
void DeviceConfigScreen::updateSection(Section& section, bool shown, const QString& key,
                                       const std::function<void(QVBoxLayout*, QWidget*)>& fill) {
  section.holder->setVisible(shown);
  // A hidden section keeps its content and key. Shown again with the same key it reappears as it
  // was; with another key it is filled anew.
  if (!shown || (section.filled && section.key == key)) return;
  // Focus inside the section moves to the same control of its new build.
  QWidget* focused = QApplication::focusWidget();
  // Kept as a name, since the focused widget itself may be about to go. Nothing is remembered when
  // the focus lies elsewhere.
  const QString focusName = focused && section.holder->isAncestorOf(focused) ? focused->objectName() : QString();
  auto* column = static_cast<QVBoxLayout*>(section.holder->layout());
  // Takes items until the column is empty. Spacings are items too but have no widget, hence the
  // test.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // The setting cards are parked on the page for `fill` to pick up again. The others are
      // detached and deleted later, as the click that led here may have come from one of them.
      const bool kept = w == m_voiceCard || w == m_autoUpdateCard || w == m_deepSleepCard;
      w->setParent(kept ? this : nullptr);
      if (!kept) w->deleteLater();
    }
    // takeAt() hands the layout item over to the caller; deleting it does not delete the widget.
    delete item;
  }
  fill(column, section.holder);
  section.key = key;
  section.filled = true;
  if (focusName.isEmpty()) return;
  // Controls that keep their object name across builds get the focus back. If the name is gone, or
  // the control takes no focus, the focus is left alone.
  if (auto* again = section.holder->findChild<QWidget*>(focusName); again && again->focusPolicy() != Qt::NoFocus)
    again->setFocus(Qt::OtherFocusReason);
}

// Works out a key for each section and passes it on with the code to fill it. Whatever a fill
// reads directly must be part of its key, or the section goes on showing the old value. A device
// must be present, which render() ensures by checking m_bodyHasDevice.
void DeviceConfigScreen::updateSections() {
  using namespace DeviceConfigParts;
  const AppLocalizations& t = AppLocalizations::of(this);
  const DeviceConfigController& ctl = *m_controller;
  // With m_look at 3 each key begins "3|", so a new language or theme changes every one of them.
  const QString look = QString::number(m_look) + u'|';
  // A control character that names do not normally contain. It keeps the fields apart: "ab" with
  // "c" and "a" with "bc" would be the same key without it.
  const QChar sep(0x1F);

  DeviceConfigHeroModel hero;
  hero.title = ctl.deviceTitle();
  hero.subtitle = configHeroSubtitle(ctl, t);
  hero.iconAsset = deviceConfigKind(ctl.type()).iconAsset;
  hero.alive = ctl.device()->isAlive;
  hero.shared = !ctl.isOwner();
  const QString heroKey =
      look + QStringList{hero.title, hero.subtitle, hero.iconAsset, QString::number(hero.alive), QString::number(hero.shared)}
                 .join(sep);
  updateSection(m_hero, true, heroKey, [&](QVBoxLayout* column, QWidget* holder) {
    column->addWidget(new DeviceConfigHero(hero, holder));
  });

  // The busy state is in the key so that the banner is drawn again when a freeze request starts
  // and ends.
  const QString frozenKey = look + QStringList{ctl.frozenReason().value_or(QString()), QString::number(ctl.isOwner()),
                                               QString::number(ctl.freezeBusy())}
                                       .join(sep);
  updateSection(m_frozen, ctl.frozen(), frozenKey, [&](QVBoxLayout* column, QWidget* holder) {
    column->addSpacing(12);
    QPointer<DeviceConfigController> guard(m_controller);
    // Left empty for anyone but the owner, so the banner is then given no action to run.
    std::function<void()> unfreeze;
    if (ctl.isOwner()) {
      unfreeze = [guard] {
        if (guard) fireAndForget(guard->toggleFreeze(), QStringLiteral("device_config.freeze"));
      };
    }
    column->addWidget(new DeviceFrozenBanner(ctl.frozenReason(), unfreeze, ctl.freezeBusy(), holder));
  });

  // The sockets' key covers the whole list. A socket s1 named Lamp, without an icon, on and not
  // pending, adds "s1,Lamp,,1,0"; when it is switched off this becomes "s1,Lamp,,0,0" and the
  // section is refilled.
  QStringList sockets{QString::number(ctl.isOwner()), QString::number(ctl.busy())};
  for (const SocketModel& s : ctl.device()->sockets)
    sockets << QStringList{s.socketId, s.name, s.icon.value_or(QString()), QString::number(s.status), QString::number(ctl.isPending(s.socketId))}
                   .join(u',');
  updateSection(m_sockets, ctl.isPlug(), look + sockets.join(sep), [&](QVBoxLayout* column, QWidget* holder) {
    column->addWidget(sectionTitle(t.text(tx::devicesConfigSectionSockets), static_cast<int>(ctl.device()->sockets.size()), holder));
    column->addSpacing(8);
    column->addWidget(new DeviceSocketsSection(m_controller, holder));
    column->addSpacing(18);
  });

  // The rows follow these values as number and state, for example "2:1" for row 2 enabled, so a
  // row that appears, goes or changes its state alters the key.
  QStringList actions{QString::number(ctl.frozen()), ctl.frameworkVersion(), ctl.wifiSsid(), ctl.localIp(), ctl.macAddress()};
  for (DeviceActionRow row : ctl.actionRows())
    actions << QString::number(static_cast<int>(row)) + u':' + QString::number(ctl.rowEnabled(row));
  updateSection(m_actions, true, look + actions.join(sep), [&](QVBoxLayout* column, QWidget* holder) {
    column->addWidget(sectionTitle(t.text(tx::devicesConfigFallbackTitle), std::nullopt, holder));
    column->addSpacing(8);
    column->addWidget(new DeviceActionsCard(m_controller, holder));
  });

  // The setting cards live as long as the page; only their titles are built again.
  auto mount = [&](Section& section, bool shown, const QString& title, QPointer<QWidget>& card,
                   const std::function<QWidget*(QWidget*)>& make) {
    // The key is the look alone: device events leave these sections untouched, and a control being
    // edited in a card is not disturbed.
    updateSection(section, shown, look, [&](QVBoxLayout* column, QWidget* holder) {
      column->addSpacing(18);
      column->addWidget(sectionTitle(title, std::nullopt, holder));
      column->addSpacing(8);
      // Made the first time its section is shown. Afterwards the same card is moved into each new
      // holder and keeps its state.
      if (!card) card = make(holder);
      card->setParent(holder);
      column->addWidget(card);
      // Needed because setParent() hides a widget, and updateSection() or render() may have hidden
      // the card while parking it.
      card->show();
    });
  };
  // The three cards differ just in when they show, their heading and how they are made. `make` is
  // called within mount(), so capturing locals by reference holds here.
  mount(m_voice, ctl.showsVoiceAssistant(), t.text(tx::devicesConfigSectionAi), m_voiceCard,
        [&](QWidget* holder) { return new VoiceAssistantCard(ctl.voiceAssistant(), holder); });
  mount(m_autoUpdate, ctl.showsAutoUpdate(), t.text(tx::devicesConfigSectionAutoUpdate), m_autoUpdateCard,
        [&](QWidget* holder) { return new AutoUpdateCard(ctl.autoUpdate(), holder); });
  mount(m_deepSleep, ctl.showsDeepSleep(), t.text(tx::devicesConfigSectionBattery), m_deepSleepCard,
        [&](QWidget* holder) { return new DeepSleepCard(ctl.deepSleep(), holder); });
}
