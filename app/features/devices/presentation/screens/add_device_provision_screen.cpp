/*
 * Shows the progress of handing the Wi-Fi to a new device and lets the user retry or cancel. The
 * controller does the work and holds the state; each changed() signal makes the body run build()
 * again, which picks one of two layouts by whether there is an error. The first show event starts
 * the run. The back button, Escape, a pop and the Cancel button meet in requestCancel(), and
 * navigation goes through the ports, which the constructor fills in where the caller left them
 * empty.
 */
#include "features/devices/presentation/screens/add_device_provision_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_control_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/widgets/add_device_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

void AddDeviceProvisionScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AddDeviceProvisionScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    auto* screen = new AddDeviceProvisionScreen(route.arguments());
    // Reads null once the screen is deleted; the handler then does nothing but refuse the pop.
    QPointer<AddDeviceProvisionScreen> page(screen);
    route.setWillPop([page]() -> QCoro::Task<bool> {
      // Leaving deletes the registration first; the cancel closes the page.
      if (page) page->requestCancel();
      co_return false;
    });
    return screen;
  });
}

AddDeviceProvisionScreen::AddDeviceProvisionScreen(const QVariant& routeArguments, AddDeviceProvisionPorts ports,
                                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("add-device-provision-screen"));
  QPointer<AddDeviceProvisionScreen> self(this);
  // Each port gets a default only when it is unset, so a caller can replace one and keep the
  // others. The navigator is looked up when the port is called, because the widget has no place in
  // the tree yet while it is being constructed. The defaults must be set before the ports are
  // moved into the controller.
  if (!ports.pushAboveDashboard) ports.pushAboveDashboard = [self](QString route, QVariantMap arguments) {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    if (!nav) return;
    // The coroutine lambda captures nothing and takes its data as parameters. Parameters are
    // copied into the coroutine frame, while captures would die with the temporary lambda at the
    // end of this statement, before a suspended coroutine resumes.
    fireAndForget([](QPointer<Navigator> n, QString r, QVariantMap a) -> QCoro::Task<> {
      // The predicate names "/dashboard" as the route to stop at, so the dashboard stays below the
      // new page.
      if (n) (void)co_await n->pushAndRemoveUntil(r, [](const Route& below) { return below.name() == QLatin1String("/dashboard"); }, a);
    }(nav, route, arguments), QStringLiteral("add_device.sockets"));
  };
  if (!ports.goDashboard) ports.goDashboard = [self] {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    if (nav) nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
  };
  if (!ports.pop) ports.pop = [self] {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    Route* route = self ? Route::of(self) : nullptr;
    // Popping closes whichever route is on top, so nothing happens when another page already
    // covers this one.
    if (!nav || !route || !route->isCurrent()) return;
    // The handler set in registerRoute() answers false to each attempt to leave, so it is removed
    // before this deliberate pop.
    route->setWillPop({});
    nav->pop();
  };
  m_controller = new AddDeviceProvisionController(routeArguments, std::move(ports), this);
  m_body = new AddDeviceBody([this](QVBoxLayout* column) { build(column); });
  m_body->setObjectName(QStringLiteral("add-device-provision-body"));

  DashboardScaffoldOptions options;
  options.titleText = tx::devicesProvisionTitle;
  options.currentRoute = QStringLiteral("/dashboard/adddevice/provision");
  options.body = m_body;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  options.showBack = true;
  options.onBack = [self] {
    if (self) self->requestCancel();
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* frame = new DashboardScaffold(std::move(options), this);
  layout->addWidget(frame);
  // Sets the title again when the language changes. With the frame as context, the connection ends
  // when the frame is deleted.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, frame,
          [frame] { frame->setTitle(AppLocalizations::of(frame).text(tx::devicesProvisionTitle)); });
  connect(m_controller, &AddDeviceProvisionController::changed, this, [this] { m_body->rebuild(); });
  // build() reads m_controller, so the first build comes after the controller has been created.
  m_body->buildNow();
}

AddDeviceProvisionScreen::~AddDeviceProvisionScreen() {
  // The controller is a child and is deleted by the base class destructor, when this class's own
  // part is already gone. Cutting the connection here keeps a late changed() from reaching the
  // lambda that uses m_body.
  if (m_controller) m_controller->disconnect(this);
}

void AddDeviceProvisionScreen::requestCancel() {
  // Several ways of leaving can follow each other quickly; while one cancel is running, further
  // requests are dropped.
  if (m_controller->cancelling()) return;
  fireAndForget(m_controller->cancel(), QStringLiteral("add_device.cancel"));
}

void AddDeviceProvisionScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    requestCancel();
    // Returning without the base call keeps the key event accepted, so Escape doesn't travel on to
    // the parent widget.
    return;
  }
  QWidget::keyPressEvent(event);
}

void AddDeviceProvisionScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget gets a show event each time it is shown again, and the provisioning must not start
  // anew then.
  if (m_started) return;
  m_started = true;
  // After the first frame.
  QPointer<AddDeviceProvisionController> controller(m_controller);
  // With this as context, the timer's call is dropped if the screen is deleted before the event
  // loop gets to it.
  QTimer::singleShot(0, this, [controller] {
    if (controller) fireAndForget(controller->run(), QStringLiteral("add_device.provision"));
  });
}

void AddDeviceProvisionScreen::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  AddDeviceProvisionController* ctl = m_controller;
  QPointer<AddDeviceProvisionScreen> self(this);

  column->addWidget(AddDeviceParts::text(t.text(tx::devicesProvisionConnectHint), 14, c.textMuted));
  auto* progress = new QProgressBar;
  progress->setObjectName(QStringLiteral("add-device-provision-progress"));
  // A range of 0 to 0 puts QProgressBar in its busy mode, which shows activity without a
  // percentage.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedHeight(4);
  progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                         "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                              .arg(c.track.name(), c.primary.name()));
  column->addWidget(progress);
  QWidget* attempts = AddDeviceParts::text(t.text(tx::devicesProvisionAttempts, ctl->attempt(), AddDeviceProvisionController::maxAttempts), 12, c.textMuted);
  attempts->setObjectName(QStringLiteral("add-device-provision-attempts"));
  column->addWidget(attempts);

  const QIcon closeIcon(HalvixControlGlyphs::pixmap(HalvixControlGlyph::close, 32, c.text));
  auto cancel = [self] {
    if (self) self->requestCancel();
  };
  // With an error the page offers Retry and Cancel side by side and returns early; otherwise it
  // shows the install hint and one wide Cancel button. The two Cancel buttons share an object
  // name, which stays unique because only one of them is built at a time.
  if (const std::optional<QString> error = ctl->error()) {
    QWidget* text = AddDeviceParts::text(*error, 13, c.alert);
    text->setObjectName(QStringLiteral("add-device-provision-error"));
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QPointer<AddDeviceProvisionController> guard(ctl);
    auto* retry = new HalvixButton(t.text(tx::devicesRetry), [guard] {
      if (guard) fireAndForget(guard->run(), QStringLiteral("add_device.retry"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    retry->setObjectName(QStringLiteral("add-device-provision-retry"));
    // Retry is locked during a cancel so that a new run can't start while the registration is
    // being deleted.
    retry->setEnabled(!ctl->cancelling());
    auto* cancelButton = new HalvixButton(t.text(tx::commonCancel), cancel, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    cancelButton->setObjectName(QStringLiteral("add-device-provision-cancel"));
    cancelButton->setIcon(closeIcon);
    cancelButton->setEnabled(!ctl->cancelling());
    row->addWidget(retry);
    row->addWidget(cancelButton);
    row->addStretch(1);
    column->addLayout(row);
    return;
  }
  column->addWidget(AddDeviceParts::text(t.text(tx::devicesProvisionInstallHint), 12, c.textMuted));
  auto* cancelButton = new HalvixButton(t.text(tx::commonCancel), cancel, HalvixButtonVariant::ghost);
  cancelButton->setObjectName(QStringLiteral("add-device-provision-cancel"));
  cancelButton->setIcon(closeIcon);
  cancelButton->setFullWidth(true);
  cancelButton->setLoading(ctl->cancelling());
  column->addWidget(cancelButton);
}
