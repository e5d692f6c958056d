/*
 * Builds the form that adds a device, either inside the dashboard frame or bare for embedding in
 * another page. What the user enters lives in the controller: the callbacks of the inputs write to
 * it, and build() creates the widgets from it again on changed() and textsChanged(). Route
 * arguments are applied before the first build, while start() waits for the first show event. The
 * submit button runs the controller's add(), and navigation goes through the replace and push
 * ports.
 */
#include "features/devices/presentation/screens/add_device_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_control_glyphs.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/widgets/add_device_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  // The background colour paints the line, so the stylesheet turns the border off and the fixed
  // height keeps it one pixel thick.
  line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(hv().border.name()));
  return line;
}

}  // namespace

void AddDeviceScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AddDeviceScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    // Opened by route, the form has no initial type, leaves the type unlocked and brings its own
    // dashboard frame; the route arguments are applied on top of that in the constructor.
    return new AddDeviceScreen(std::nullopt, false, false, route.arguments());
  });
}

AddDeviceScreen::AddDeviceScreen(std::optional<DeviceType> initialType, bool lockType, bool embedded,
                                 QVariant routeArguments, AddDevicePorts ports, QWidget* parent)
    : QWidget(parent), m_arguments(std::move(routeArguments)) {
  setObjectName(QStringLiteral("add-device-screen"));
  QPointer<AddDeviceScreen> self(this);
  // The defaults fill only the ports the caller left unset, and must be in place before the ports
  // are moved into the controller. They find the navigator at call time, since the screen isn't in
  // the widget tree yet during construction.
  if (!ports.replace) ports.replace = [self](QString route, QVariantMap arguments) {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    // Replacing the route can delete this screen while the coroutine is still waiting. It
    // therefore captures nothing and works on its parameters, which are copied into the coroutine
    // frame, with the navigator behind a QPointer.
    if (nav) fireAndForget([](QPointer<Navigator> n, QString r, QVariantMap a) -> QCoro::Task<> {
      if (n) (void)co_await n->pushReplacement(r, a);
    }(nav, route, arguments), QStringLiteral("add_device.provision"));
  };
  if (!ports.push) ports.push = [self](QString route) {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    if (nav) nav->pushNamed(route);
  };
  m_controller = new AddDeviceController(initialType, lockType, std::move(ports), this);
  m_body = new AddDeviceBody([this](QVBoxLayout* column) { build(column); });
  m_body->setObjectName(QStringLiteral("add-device-form"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Embedded, the screen adds only the form, so the surrounding page has to supply title and
  // navigation.
  if (embedded) {
    layout->addWidget(m_body);
  } else {
    DashboardScaffoldOptions options;
    options.titleText = tx::devicesAddButton;
    options.currentRoute = QStringLiteral("/dashboard/adddevice");
    options.body = m_body;
    auto* frame = new DashboardScaffold(std::move(options), this);
    layout->addWidget(frame);
    connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, frame,
            [frame] { frame->setTitle(AppLocalizations::of(frame).text(tx::devicesAddButton)); });
  }
  connect(m_controller, &AddDeviceController::changed, this, [this] { m_body->rebuild(); });
  connect(m_controller, &AddDeviceController::textsChanged, this, [this] { m_body->rebuild(); });
  // Applied before buildNow() so that the first build already shows what the route passed in.
  m_controller->applyRouteArguments(m_arguments);
  m_body->buildNow();
}

AddDeviceScreen::~AddDeviceScreen() {
  // The base destructor deletes the controller after this class's members are gone. Without this
  // line a signal sent that late could still call the lambdas that rebuild m_body.
  if (m_controller) m_controller->disconnect(this);
}

void AddDeviceScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events repeat whenever the widget is hidden and shown again; the flag lets only the first
  // one start the controller.
  if (m_started) return;
  m_started = true;
  m_controller->start();
}

void AddDeviceScreen::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  AddDeviceController* ctl = m_controller;
  // Read once, so the controls below are locked or open together within one build. They don't
  // follow the controller by themselves: a later change shows only after a rebuild.
  const bool busy = ctl->busy();

  if (const std::optional<CompanyScope> company = companyScope()) {
    auto* banner = new HalvixBanner(t.text(tx::devicesAddIntoCompanyBody, company->label), HalvixTone::info,
                                    t.text(tx::devicesAddIntoCompanyTitle));
    banner->setObjectName(QStringLiteral("add-device-company-banner"));
    column->addWidget(banner);
  }
  column->addWidget(divider(m_body));

  QStringList types;
  for (const DeviceType type : DeviceTypes::all()) types.append(DeviceTypes::label(type, t));
  // The labels, the selected index and the callback all rely on the order of DeviceTypes::all(). A
  // type that isn't in that list gives index -1, and in the other direction a negative index
  // clears the type in the controller.
  auto* type = new HalvixDropdown(types, static_cast<int>(DeviceTypes::all().indexOf(ctl->type())),
                                  [ctl](int index) {
                                    ctl->setType(index >= 0 ? std::optional(DeviceTypes::all().value(index))
                                                            : std::nullopt);
                                  },
                                  t.text(tx::devicesAddTypeLabel));
  type->setObjectName(QStringLiteral("add-device-type"));
  // A locked type stays disabled even when the form is idle.
  type->setEnabled(!busy && !ctl->typeLocked());
  column->addWidget(type);

  HalvixTextFieldOptions ssidOptions;
  ssidOptions.label = t.text(tx::devicesWifiSsid);
  auto* ssid = new HalvixTextField(ssidOptions);
  ssid->setObjectName(QStringLiteral("add-device-ssid"));
  // The stored text and the error are set before the change callback, so filling the field during
  // a build doesn't write back to the controller or clear the error.
  ssid->setText(ctl->ssid());
  if (ctl->missing().ssid) ssid->setErrorText(t.text(tx::devicesAddEnterSsid));
  ssid->setOnChanged([ctl, ssid](const QString& text) {
    ctl->setSsid(text);
    // Takes the error off the field directly, without needing a rebuild. Blanks don't count as
    // input: "  " trims to nothing and leaves the error standing, though the controller still
    // receives the text as typed.
    if (!text.trimmed().isEmpty()) ssid->setErrorText(std::nullopt);
  });
  ssid->setEnabled(!busy);
  column->addWidget(ssid);

  HalvixTextFieldOptions passOptions;
  passOptions.label = t.text(tx::devicesWifiPassword);
  // Whether the password is readable is kept in the controller, so a rebuild of the form doesn't
  // hide or reveal it.
  passOptions.obscure = !ctl->passwordVisible();
  auto* password = new HalvixTextField(passOptions);
  password->setObjectName(QStringLiteral("add-device-password"));
  password->setText(ctl->password());
  if (ctl->missing().password) password->setErrorText(t.text(tx::devicesAddEnterWifiPassword));
  password->setOnChanged([ctl, password](const QString& text) {
    ctl->setPassword(text);
    if (!text.trimmed().isEmpty()) password->setErrorText(std::nullopt);
  });
  password->setEnabled(!busy);
  auto* eye = new HalvixButton(ctl->passwordVisible() ? t.text(tx::commonHidePassword) : t.text(tx::commonShowPassword),
                               [ctl] { ctl->togglePasswordVisible(); }, HalvixButtonVariant::ghost,
                               HalvixButtonSize::sm);
  eye->setObjectName(QStringLiteral("add-device-password-eye"));
  eye->setToolTip(ctl->passwordVisible() ? t.text(tx::commonHidePassword) : t.text(tx::commonShowPassword));
  eye->setEnabled(!busy);
  // The eye button sits inside the password field as its suffix instead of getting a row of its
  // own in the column.
  password->setSuffix(eye);
  column->addWidget(password);

  const QList<SavedNetwork> saved = ctl->savedNetworks();
  // Without saved networks the heading is left out along with the chips.
  if (!saved.isEmpty()) {
    column->addWidget(AddDeviceParts::text(t.text(tx::devicesSavedNetworks), 12, c.textMuted));
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("add-device-saved-networks"));
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const SavedNetwork& network : saved) {
      // The callback holds its own copy of the network, because the list it comes from is local to
      // this build and gone by the time a chip is clicked.
      auto* chip = new HalvixChip(network.ssid, HalvixTone::neutral, false, [ctl, network] { ctl->useSavedNetwork(network); });
      chip->setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/wifi.svg"), 16, c.textMuted)));
      chip->setObjectName(QStringLiteral("add-device-saved-") + network.ssid);
      chip->setEnabled(!busy);
      row->addWidget(chip);
    }
    row->addStretch(1);
    column->addWidget(chips);
  }

  auto* save = new HalvixCheckbox(ctl->saveNetwork(), [ctl](bool on) { ctl->setSaveNetwork(on); },
                                  t.text(tx::devicesSaveWifiSecurely));
  save->setObjectName(QStringLiteral("add-device-save-network"));
  save->setEnabled(!busy);
  column->addWidget(save);
  column->addWidget(AddDeviceParts::text(t.text(tx::devicesSaveWifiSubtitle), 12, c.textMuted));

  HalvixTextFieldOptions nameOptions;
  nameOptions.label = t.text(tx::devicesDeviceNameLabel);
  auto* name = new HalvixTextField(nameOptions);
  name->setObjectName(QStringLiteral("add-device-name"));
  name->setText(ctl->deviceName());
  if (ctl->missing().name) name->setErrorText(t.text(tx::devicesAddEnterDeviceName));
  name->setOnChanged([ctl, name](const QString& text) {
    ctl->setDeviceName(text);
    if (!text.trimmed().isEmpty()) name->setErrorText(std::nullopt);
  });
  name->setEnabled(!busy);
  column->addWidget(name);

  const QList<DeviceGroup> groups = ctl->groups();
  if (!groups.isEmpty()) {
    QStringList entries{t.text(tx::devicesGroupNone)};
    int selected = 0;
    // Entry 0 is "no group", so group i sits at entry i + 1. With groups A and B the entries are
    // none, A, B, and a selected B gives 2. If the selected id matches no group, the dropdown
    // stays at 0.
    for (qsizetype i = 0; i < groups.size(); ++i) {
      entries.append(groups[i].name);
      if (ctl->selectedGroupId() == groups[i].id) selected = static_cast<int>(i + 1);
    }
    // The list is captured by value, so an index still means the group whose name was shown, even
    // if the controller's list has changed since. Picking entry 2 gives groups[1]; 0, a negative
    // index or one past the end selects no group.
    auto* group = new HalvixDropdown(entries, selected, [ctl, groups](int index) {
      if (index <= 0 || index > groups.size()) ctl->selectGroup(std::nullopt);
      else ctl->selectGroup(groups[index - 1].id);
    }, t.text(tx::devicesDeviceGroupOptional));
    group->setObjectName(QStringLiteral("add-device-group"));
    group->setEnabled(!busy);
    column->addWidget(group);
    column->addWidget(AddDeviceParts::text(t.text(tx::devicesDeviceGroupHelper), 12, c.textMuted));
  }

  // The password goes to the device in the clear: the user is told so right
  // above the button that sends it.
  if (ctl->usesHotspot()) {
    // No Bluetooth set-up is offered here, so the warning points to none.
    QWidget* warning = AddDeviceParts::warningBox(t.text(tx::devicesAddHotspotWifiWarning));
    warning->setObjectName(QStringLiteral("add-device-manual-warning"));
    column->addWidget(warning);
  }
  if (const std::optional<QString> error = ctl->error()) {
    QWidget* line = AddDeviceParts::text(*error, 13, c.alert);
    line->setObjectName(QStringLiteral("add-device-error"));
    column->addWidget(line);
  }
  // The guard reads null once the controller is deleted, in which case a late click starts
  // nothing.
  QPointer<AddDeviceController> guard(ctl);
  // Where Bluetooth is supported, this button is labelled as the manual Wi-Fi way and drawn as the
  // secondary choice; elsewhere it is the plain primary Add button. The click runs the same add()
  // in both cases.
  auto* submit = new HalvixButton(ctl->bleSupported() ? t.text(tx::devicesAddManualWifiButton) : t.text(tx::devicesAddButton),
                                  [guard] {
                                    if (guard) fireAndForget(guard->add(), QStringLiteral("add_device.add"));
                                  },
                                  ctl->bleSupported() ? HalvixButtonVariant::secondary : HalvixButtonVariant::primary);
  submit->setObjectName(QStringLiteral("add-device-submit"));
  submit->setFullWidth(true);
  submit->setIcon(QIcon(HalvixControlGlyphs::pixmap(HalvixControlGlyph::add, 40, c.onPrimary)));
  // The button shows the loading state while the controller is busy, where the inputs above are
  // disabled instead.
  submit->setLoading(busy);
  column->addWidget(submit);
}
