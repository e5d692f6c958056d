/*
 * Draws one row per data flow from the consent notifiers, the shared location state and the
 * controller. No row is edited in place: a change schedules m_rebuild, whose callback render()
 * builds a new content tree and retires the old one. Switches hand the new value to the
 * controller, while rows with a chevron open another page. Asynchronous work starts through
 * fireAndForget() under a label, and code that resumes after a wait checks a QPointer before it
 * touches the page again.
 */
#include "features/privacy/presentation/screens/what_leaves_my_home_screen.h"

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/services/location/location_consent_gate.h"
#include "core/services/location/user_location_service.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/kept_scroll.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/privacy/presentation/controller/what_leaves_controller.h"
#include "features/privacy/presentation/screens/location_sharing_settings_screen.h"
#include "features/privacy/presentation/widgets/location_sharing_consent_sheet.h"
#include "features/privacy/presentation/widgets/privacy_icons.h"
#include "features/privacy/presentation/widgets/privacy_status_pill.h"
#include "features/privacy/services/analytics_consent_gate.h"
#include "l10n/keys/comm.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

// The scaffold is built once; later renders only replace the scroll area inside m_bodyLayout. That
// layout and m_rebuild must both exist before the first notifier is followed or render() runs,
// because both are used without a null check.
WhatLeavesMyHomeScreen::WhatLeavesMyHomeScreen(QWidget* parent)
    : QWidget(parent), m_controller(new WhatLeavesController(this)) {
  setObjectName(QStringLiteral("what-leaves-my-home"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::commPrivacyWhatLeavesTitle;
  options.body = body;
  options.showBack = true;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  layout->addWidget(new DashboardScaffold(std::move(options)));

  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  // Passing `this` as the context object ends each connection with the page. The notifiers are
  // reached through static accessors and are not the page's own, so a lambda left connected would
  // call into a destroyed screen.
  const auto follow = [this](ChangeNotifier& notifier) {
    connect(&notifier, &ChangeNotifier::changed, this, [this] { m_rebuild->schedule(); });
  };
  follow(AnalyticsConsentGate::notifier());
  follow(LocationConsentGate::notifier());
  follow(UserLocationService::instance().sharingState());
  connect(m_controller, &WhatLeavesController::changed, this, [this] { m_rebuild->schedule(); });
  // The page is drawn from what is already known before the loads below start, so it is not blank
  // while they run. Changes they raise come in through the connections above, which is why those
  // are made first.
  render();
  // The lambda captures nothing on purpose: it is a temporary that ends with this statement, while
  // its coroutine may still be suspended, and a capture would then dangle. The result is dropped
  // because render() asks the gate itself.
  fireAndForget([]() -> QCoro::Task<> { (void)co_await LocationConsentGate::ensureLoaded(); }(),
                QStringLiteral("privacy.what_leaves_consent"));
  fireAndForget(m_controller->loadSettings(), QStringLiteral("privacy.what_leaves_settings"));
  // The sharing row never says "not shared" only because nobody has read the grants yet.
  fireAndForget(UserLocationService::instance().refreshSharingState(), QStringLiteral("privacy.what_leaves_sharing"));
}

// Lets AppRoutes::build() create this page from its name. The target and the route are ignored, as
// the page takes no input. open() does not depend on this registration, since it brings its own
// builder.
void WhatLeavesMyHomeScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new WhatLeavesMyHomeScreen; });
}

// Does nothing when `from` is null or has no navigator above it. Otherwise the coroutine stays
// suspended until pushRoute() completes.
QCoro::Task<> WhatLeavesMyHomeScreen::open(QWidget* from) {
  QPointer<Navigator> navigator(from ? Navigator::of(from) : nullptr);
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new WhatLeavesMyHomeScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}

// Drops scheme, port and path so that the device sync row names just the machine. Text without a
// host comes back unchanged: "localhost:8080" parses with "localhost" as the scheme and an empty
// host, so the whole string is returned.
QString WhatLeavesMyHomeScreen::serverHost(const QString& apiBase) {
  const QUrl url(apiBase, QUrl::StrictMode);
  return url.isValid() && !url.host().isEmpty() ? url.host() : apiBase;
}

// An invalid QVariant means "no input" and leaves target.input untouched, so the AI row passes
// QVariant() while the push row passes "push". Without a navigator the tap has no effect.
void WhatLeavesMyHomeScreen::openRoute(const QString& screen, const QVariant& input) {
  QPointer<Navigator> navigator(Navigator::of(this));
  if (!navigator) return;
  RouteTarget target;
  target.screen = screen;
  // The settings stand under their own entry; other pages under their name.
  target.settings.name = screen == QLatin1String("SettingsScreen") ? QStringLiteral("/dashboard/settings") : screen;
  if (input.isValid()) target.input = input;
  // Navigator and target go in as parameters, which are copied into the coroutine frame; captures
  // would be lost with the temporary lambda. The QPointer is tested again inside, right before the
  // route is built.
  fireAndForget([](QPointer<Navigator> n, RouteTarget t) -> QCoro::Task<> {
    if (!n) co_return;
    std::unique_ptr<Route> route = AppRoutes::build(t);
    (void)co_await n->pushRoute(std::move(route));
  }(navigator, target), QStringLiteral("privacy.what_leaves_open"));
}

// Runs strictly in sequence: explanation, sharing page, fresh read of the grants. The sheet's
// result is discarded, so the sharing page opens whatever the answer was. The screen may be
// destroyed during any of these waits, hence the check of `self` after each one.
QCoro::Task<> WhatLeavesMyHomeScreen::openLocationSharing() {
  QPointer<WhatLeavesMyHomeScreen> self(this);
  (void)co_await LocationSharingConsentSheet::showIfNeeded(this);
  if (!self) co_return;
  co_await LocationSharingSettingsScreen::open(this);
  if (!self) co_return;
  // Grants may have changed on the page that just closed. The explicit schedule() after this
  // redraws the row even if the refresh raises no change.
  co_await UserLocationService::instance().refreshSharingState();
  if (self) m_rebuild->schedule();
}

// Replaces the whole view, so a new row needs no update code of its own as long as its source is
// followed in the constructor. Local lambdas may capture by reference because they are used only
// during this call; callbacks stored in widgets must not.
void WhatLeavesMyHomeScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Stays 0 on the first render, when m_view is still null and the cast yields null. Later the old
  // offset is read before the view is retired, so a toggled switch does not throw the user back to
  // the top.
  int scrolled = 0;
  if (auto* old = qobject_cast<QScrollArea*>(m_view)) scrolled = KeptScroll::value(old->verticalScrollBar());
  // Hiding takes the old view out of the layout's space at once, as deletion waits for the event
  // loop. Without it, old and new content would briefly share the body.
  if (m_view) {
    m_view->hide();
    m_view->deleteLater();
  }
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("what-leaves-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  const auto muted = [&](const QString& text, const char* name) {
    auto* label = new HalvixTextLabel(text, content);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
    return label;
  };
  column->addWidget(muted(t.text(tx::commPrivacyWhatLeavesIntro), "what-leaves-intro"));

  // The row and switch callbacks live in widgets that outlast this call, so they hold guarded
  // pointers and do nothing once the target is gone.
  QPointer<WhatLeavesMyHomeScreen> self(this);
  QPointer<WhatLeavesController> controller(m_controller);
  // Titles, names and icons all pass through here, which keeps object names uniform: "push"
  // becomes "what-leaves-push". `trailing` may be null, as for the sharing row. The row is
  // returned so that callers can add a chevron and a tap handler.
  const auto row = [&](HalvixSettingsSection* section, const char* name, const QString& title, const QIcon& icon,
                       const QString& subtitle, QWidget* trailing) {
    auto* r = new HalvixSettingsRow(title, icon);
    r->setObjectName(QStringLiteral("what-leaves-") + QString::fromLatin1(name));
    r->setSubtitle(subtitle);
    if (trailing) r->setTrailing(trailing);
    section->addRow(r);
    return r;
  };

  auto* usage = new HalvixSettingsSection(t.text(tx::commPrivacyUsageDiagnostics), content);
  const bool analytics = AnalyticsConsentGate::notifier().value();
  // The starting position comes from the notifier, and a flip only asks the controller to store
  // the choice. The subtitle follows with the next rebuild, once the notifier reports the change.
  auto* analyticsSwitch = new HalvixSwitch(analytics, [controller](bool on) {
    if (controller) fireAndForget(controller->setAnalytics(on), QStringLiteral("privacy.analytics_switch"));
  });
  analyticsSwitch->setObjectName(QStringLiteral("what-leaves-analytics-switch"));
  row(usage, "analytics", t.text(tx::commPrivacyUsageAnalytics), PrivacyIcons::glyph(this, QStringLiteral("chart")),
      analytics ? t.text(tx::commPrivacyUsageAnalyticsOn) : t.text(tx::commPrivacyUsageAnalyticsOff), analyticsSwitch);
  row(usage, "crash", t.text(tx::commPrivacyCrashDiagnostics), PrivacyIcons::glyph(this, QStringLiteral("shield")),
      t.text(tx::commPrivacyCrashOn), new PrivacyStatusPill(true));
  row(usage, "diagnostics", t.text(tx::commPrivacyDiagBuffer), PrivacyIcons::glyph(this, QStringLiteral("history")),
      t.text(tx::commPrivacyDiagBufferBody), new PrivacyStatusPill(true, t.text(tx::commPrivacyPillAuto)));
  column->addWidget(usage);

  auto* connections = new HalvixSettingsSection(t.text(tx::commConnTitle), content);
  row(connections, "device-sync", t.text(tx::commPrivacyDeviceSync), PrivacyIcons::glyph(this, QStringLiteral("devices")),
      t.text(tx::commPrivacyDeviceSyncBody, serverHost(AppEnv::apiBaseUrl())), new PrivacyStatusPill(true, t.text(tx::commPrivacyPillCore)));

  QString pushText;
  PrivacyStatusPill* pushPill = nullptr;
  // Checking and managedInSettings use the same pill arguments and differ only in their text. Each
  // case sets both variables, since the row below is built from the pair.
  switch (m_controller->push()) {
    case WhatLeavesController::Push::checking:
      pushText = t.text(tx::commPrivacyChecking);
      pushPill = new PrivacyStatusPill(false, std::nullopt, true);
      break;
    case WhatLeavesController::Push::managedInSettings:
      pushText = t.text(tx::commPrivacyManagedInSettings);
      pushPill = new PrivacyStatusPill(false, std::nullopt, true);
      break;
    case WhatLeavesController::Push::on:
      pushText = t.text(tx::commPrivacyPushOn);
      pushPill = new PrivacyStatusPill(true);
      break;
    case WhatLeavesController::Push::off:
      pushText = t.text(tx::commPrivacyPushOff);
      pushPill = new PrivacyStatusPill(false);
      break;
  }
  auto* push = row(connections, "push", t.text(tx::commPresencePushLabel), PrivacyIcons::glyph(this, QStringLiteral("bell")),
                   pushText, pushPill);
  push->setShowChevron(true);
  push->setOnTap([self] {
    if (self) self->openRoute(QStringLiteral("SettingsScreen"), QVariant(QStringLiteral("push")));
  });

  const bool tracking = LocationConsentGate::isOn();
  auto* trackingSwitch = new HalvixSwitch(tracking, [controller](bool on) {
    if (controller) fireAndForget(controller->setTracking(on), QStringLiteral("privacy.tracking_switch"));
  });
  trackingSwitch->setObjectName(QStringLiteral("what-leaves-tracking-switch"));
  row(connections, "tracking", t.text(tx::commPrivacyLocationTracking), PrivacyIcons::glyph(this, QStringLiteral("location")),
      tracking ? t.text(tx::commPrivacyLocTrackingOn) : t.text(tx::commPrivacyLocTrackingOff), trackingSwitch);

  // Taken once by value, so the flag and the count in the row belong to the same state.
  const LocationSharingState sharing = UserLocationService::instance().sharingState().value();
  const int active = int(sharing.activeConsumers().size());
  // The count shows only when sharing is enabled and somebody is active. Enabled with 2 active
  // people gives the count text with 2; enabled with 0, or disabled with 2, gives the "off" text.
  auto* share = row(connections, "sharing", t.text(tx::commPrivacyLocationSharing), PrivacyIcons::glyph(this, QStringLiteral("people")),
                    sharing.sharingEnabled && active > 0 ? t.text(tx::commPrivacyLocSharingCount, active) : t.text(tx::commPrivacyLocSharingOff),
                    nullptr);
  share->setShowChevron(true);
  share->setOnTap([self] {
    if (self) fireAndForget(self->openLocationSharing(), QStringLiteral("privacy.what_leaves_sharing"));
  });

  auto* ai = row(connections, "ai", t.text(tx::commPrivacyAiAssistant), PrivacyIcons::glyph(this, QStringLiteral("sparkle")),
                 t.text(tx::commPrivacyAiAssistantBody), new PrivacyStatusPill(true, t.text(tx::commPrivacyPillYourChoice)));
  ai->setShowChevron(true);
  ai->setOnTap([self] {
    if (self) self->openRoute(QStringLiteral("AiProviderScreen"), QVariant());
  });
  column->addWidget(connections);
  column->addWidget(muted(t.text(tx::commPrivacyWhatLeavesFooter), "what-leaves-footer"));
  column->addStretch(1);

  // The offset is restored last, once the new area holds its content and sits in the layout.
  QScrollArea* scroll = clearScrollArea(content);
  m_view = scroll;
  m_bodyLayout->addWidget(scroll);
  KeptScroll::restore(scroll->verticalScrollBar(), scrolled);
}
