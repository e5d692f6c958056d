/*
 * Shows whether and with whom the location is shared, and rebuilds its whole view from the
 * LocationSharingController's state on each redraw. The controller's changed signal schedules a
 * redraw through m_rebuild, and its failed signal becomes a snackbar. Actions that need an answer
 * first, such as switching off, revoking or adding a person, run as coroutines that await a dialog
 * or sheet and then call the controller. The screen can be destroyed during such a wait, so they
 * check a QPointer to it before touching members again.
 */
#include "features/privacy/presentation/screens/location_sharing_settings_screen.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/privacy/presentation/controller/location_sharing_controller.h"
#include "features/privacy/presentation/widgets/location_consumer_list.h"
#include "features/privacy/presentation/widgets/location_grant_sheet.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

// The signals are connected before load() starts, so a change or failure reported early is not
// missed. The first render() runs directly, which gives the page a view before any signal arrives.
LocationSharingSettingsScreen::LocationSharingSettingsScreen(QWidget* parent)
    : QWidget(parent), m_controller(new LocationSharingController(this)) {
  setObjectName(QStringLiteral("location-sharing-settings"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_body = new QWidget;
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::commPrivacyLocationSharing;
  options.body = m_body;
  options.showBack = true;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  layout->addWidget(new DashboardScaffold(std::move(options)));

  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  // Asks m_rebuild for the redraw instead of calling render() inside the controller's signal.
  connect(m_controller, &LocationSharingController::changed, this, [this] { m_rebuild->schedule(); });
  connect(m_controller, &LocationSharingController::failed, this, [this](LocationSharingController::Failure f) {
    const AppLocalizations& t = AppLocalizations::of(this);
    using F = LocationSharingController::Failure;
    // The last branch takes every value not tested above it, so a new Failure value would show the
    // grant message until it gets a test of its own.
    const QString text = f == F::load        ? t.text(tx::commPrivacyLoadSharingError)
                         : f == F::update    ? t.text(tx::commPrivacyUpdateSharingError)
                         : f == F::precision ? t.text(tx::commPrivacyUpdatePrecisionError)
                         : f == F::revoke    ? t.text(tx::commPrivacyRevokeError)
                                             : t.text(tx::commPrivacyGrantError);
    HalvixSnackbar::show(this, text, HalvixTone::alert);
  });
  render();
  fireAndForget(m_controller->load(), QStringLiteral("privacy.sharing_load"));
}

// Pushes a new screen on the navigator that belongs to the given widget. Without a navigator it
// ends quietly and nothing opens; the result of the pushed route is dropped.
QCoro::Task<> LocationSharingSettingsScreen::open(QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new LocationSharingSettingsScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}

// Discards the present view and builds a new one, so widgets inside the view keep no state between
// redraws; whatever must last has to be in the controller.
void LocationSharingSettingsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_view) {
    // The redraw may follow from a control inside the old view, so that view is deleted later,
    // from the event loop. It is hidden now, or old and new would share the page until then.
    m_view->hide();
    m_view->deleteLater();
  }
  // The full-page spinner is for loading with nothing to show, meaning the state still equals a
  // default-constructed one. A reload over a state that already differs, for example with sharing
  // on, leaves the content visible.
  if (m_controller->loading() && m_controller->state() == LocationSharingState{}) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("location-sharing-loading"));
    auto* box = new QVBoxLayout(holder);
    box->addStretch(1);
    box->addWidget(new HalvixSpinner(28, holder), 0, Qt::AlignHCenter);
    box->addStretch(1);
    m_view = holder;
    m_bodyLayout->addWidget(holder);
    return;
  }
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("location-sharing-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  // In the page before it is filled: what is made in it then is styled once,
  // not again with the whole content as it goes into the page.
  QScrollArea* scroll = clearScrollArea(content, m_bodyLayout->parentWidget());
  // The master card is there with sharing on or off, since it holds the switch; the list of people
  // and the add button follow only while sharing is on.
  column->addWidget(buildMasterCard());

  const LocationSharingState& state = m_controller->state();
  if (state.sharingEnabled) {
    auto* who = new HalvixSettingsSection(t.text(tx::commPrivacyWhoCanSee), content);
    who->setObjectName(QStringLiteral("location-sharing-who"));
    // A copy, not a reference: the revoke handler below keeps it after this function has returned.
    const QList<LocationShareConsumer> active = state.activeConsumers();
    if (active.isEmpty()) {
      auto* none = new HalvixTextLabel(t.text(tx::commPrivacyNoAccessYet), who->rowParent());
      none->setObjectName(QStringLiteral("location-sharing-nobody"));
      none->setWordWrap(true);
      none->setContentsMargins(12, 12, 12, 12);
      HalvixPaint::styleLabel(none, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
      who->addRow(none);
    }
    QPointer<LocationSharingSettingsScreen> self(this);
    if (!active.isEmpty()) {
      auto* list = new LocationConsumerList(who->rowParent());
      list->setConsumers(active);
      // The list reports just an id, and the handler looks it up in the copy the list was built
      // from, so the person asked about is the one shown even if the controller's state has
      // changed since. An id that is not in the copy does nothing.
      connect(list, &LocationConsumerList::revokeRequested, this, [self, active](const QString& consumerId) {
        if (!self) return;
        for (const LocationShareConsumer& consumer : active)
          if (consumer.consumerId == consumerId)
            fireAndForget(self->askRevoke(consumer), QStringLiteral("privacy.sharing_revoke"));
      });
      who->addRow(list);
    }
    column->addWidget(who);
    // The callback belongs to a button that is replaced on each redraw, and the guard covers a
    // press that arrives after the screen is gone.
    auto* add = new HalvixButton(t.text(tx::commPrivacyAddPerson), [self] {
      if (self) fireAndForget(self->addPerson(), QStringLiteral("privacy.sharing_add"));
    }, HalvixButtonVariant::secondary, HalvixButtonSize::md, content);
    add->setObjectName(QStringLiteral("location-sharing-add"));
    add->setFullWidth(true);
    column->addWidget(add);
  }
  // Takes up the spare height, so a short page stays at the top instead of spreading out.
  column->addStretch(1);
  // The scroll area is remembered, not the content inside it, so the next render() removes both
  // together.
  m_view = scroll;
  m_bodyLayout->addWidget(scroll);
}

// Makes a new card from the current state and returns it for render() to put into its column. The
// subtitle, the switch and the precision choice all follow the same sharingEnabled value.
QWidget* LocationSharingSettingsScreen::buildMasterCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const LocationSharingState& state = m_controller->state();
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* top = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  auto* title = new HalvixTextLabel(t.text(tx::commPrivacyShareLocationLabel));
  HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 600, 15), c.text);
  texts->addWidget(title);
  auto* subtitle = new HalvixTextLabel(state.sharingEnabled ? t.text(tx::commPrivacyShareLocationOn) : t.text(tx::commPrivacyLocSharingOff));
  subtitle->setObjectName(QStringLiteral("location-sharing-status"));
  subtitle->setWordWrap(true);
  HalvixPaint::styleLabel(subtitle, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  texts->addWidget(subtitle);
  top->addLayout(texts, 1);
  // While the controller is busy a spinner takes the switch's place, so sharing cannot be switched
  // again before the running change ends.
  if (m_controller->busy()) {
    auto* ring = new HalvixSpinner(20);
    ring->setObjectName(QStringLiteral("location-sharing-busy"));
    top->addWidget(ring, 0, Qt::AlignVCenter);
  } else {
    QPointer<LocationSharingSettingsScreen> self(this);
    // The switch starts from the controller's state, which is why a redraw is enough to put it
    // back after the user declines a dialog.
    auto* toggle = new HalvixSwitch(state.sharingEnabled, [self](bool on) {
      if (self) fireAndForget(self->switched(on), QStringLiteral("privacy.sharing_switch"));
    });
    toggle->setObjectName(QStringLiteral("location-sharing-switch"));
    top->addWidget(toggle, 0, Qt::AlignVCenter);
  }
  column->addLayout(top);
  if (state.sharingEnabled) {
    auto* label = new HalvixTextLabel(t.text(tx::commPrivacyPrecision));
    HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), 600, 13), c.text);
    column->addWidget(label);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    QPointer<LocationSharingController> controller(m_controller);
    // The helper captures by reference because it is used only within this function. The chip's
    // own callback runs later, so it copies the controller guard and the precision. With
    // approximate precision stored, the first pill is unselected and the second selected.
    const auto pill = [&](const QString& text, LocationSharingPrecision p, const char* name) {
      auto* chip = new HalvixChip(text, HalvixTone::primary, state.precision == p, [controller, p] {
        if (controller) fireAndForget(controller->changePrecision(p), QStringLiteral("privacy.sharing_precision"));
      });
      chip->setObjectName(QString::fromLatin1(name));
      pills->addWidget(chip);
    };
    pill(t.text(tx::commPrivacyExact), LocationSharingPrecision::exact, "location-sharing-exact");
    pill(t.text(tx::commPrivacyApproxFull), LocationSharingPrecision::approximate, "location-sharing-approximate");
    pills->addStretch(1);
    column->addLayout(pills);
  }
  auto* card = new HalvixCard(inner);
  card->setObjectName(QStringLiteral("location-sharing-master"));
  return card;
}

// Turning on with nobody to share with opens the grant sheet. Turning off asks first if someone
// has access; with no active consumer there is nobody to cut off, and it goes straight to
// turnOff().
QCoro::Task<> LocationSharingSettingsScreen::switched(bool on) {
  QPointer<LocationSharingSettingsScreen> self(this);
  if (on) {
    // Already sharing: nothing to do. Nobody yet: say with whom.
    if (!m_controller->hasActiveConsumer()) {
      const bool granted = co_await openGrantSheet();
      if (!self) co_return;
      // Closing the sheet without a choice leaves the state as it was, so the card is redrawn to
      // return the switch to off.
      if (!granted) m_rebuild->schedule();
    }
    co_return;
  }
  if (m_controller->hasActiveConsumer()) {
    const AppLocalizations& t = AppLocalizations::of(this);
    const bool yes = co_await confirm(t.text(tx::commPrivacyStopSharing), t.text(tx::commPrivacyStopSharingBody));
    // The answer may arrive after the screen was closed; m_rebuild and m_controller are members
    // and must not be read then.
    if (!self) co_return;
    if (!yes) {
      // Declining keeps sharing on, and the redraw puts the switch back to on.
      m_rebuild->schedule();
      co_return;
    }
  }
  co_await m_controller->turnOff();
}

// Takes the consumer by value, so the copy lives in the coroutine. A reference could outlive the
// list it came from, since the view can be rebuilt while the dialog is open.
QCoro::Task<> LocationSharingSettingsScreen::askRevoke(LocationShareConsumer consumer) {
  QPointer<LocationSharingSettingsScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString title = t.text(tx::commPrivacyStopSharingWith, LocationSharingController::nameOf(consumer));
  const bool yes = co_await confirm(title, t.text(tx::commPrivacyStopSharingBody));
  // Both checks come before m_controller is used: the screen must still exist and the answer must
  // be yes.
  if (!self || !yes) co_return;
  co_await m_controller->revoke(consumer.consumerId);
}

// Returns true once a choice was made and the call to grant() has ended, not as proof that the
// grant succeeded; failures are shown through the failed signal. False means that the sheet was
// dismissed, its answer could not be read or the screen is gone.
QCoro::Task<bool> LocationSharingSettingsScreen::openGrantSheet() {
  QPointer<LocationSharingSettingsScreen> self(this);
  const QString title = AppLocalizations::of(this).text(tx::commPrivacyShareWithUser);
  // The sheet's content receives the close function, through which it can end the sheet and hand
  // back its answer as a QVariant.
  HalvixBottomSheet::ContentBuilder build = [](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new LocationGrantSheet({}, close);
  };
  const std::optional<QVariant> answer = co_await HalvixBottomSheet::show<QVariant>(this, build, title, true);
  if (!self || !answer) co_return false;
  // A variant that does not hold a grant choice gives nullopt and is treated like a dismissed
  // sheet.
  const std::optional<LocationGrantChoice> choice = LocationGrantChoice::fromVariant(*answer);
  if (!choice) co_return false;
  const LocationGrantChoice chosen = *choice;
  // Nothing of the screen is touched after this wait, so no further check of self is needed.
  co_await m_controller->grant(chosen.targetId, chosen.precision, chosen.hours);
  co_return true;
}

// The result can be dropped here: unlike in switched(), no switch has moved that would have to be
// put back.
QCoro::Task<> LocationSharingSettingsScreen::addPerson() { (void)co_await openGrantSheet(); }

// Shared by switching off and revoking, which is why the confirm button has the "stop sharing"
// label in both cases. The strings are taken by value so that they stay valid in the coroutine
// across the wait.
QCoro::Task<bool> LocationSharingSettingsScreen::confirm(QString title, QString body) {
  auto* text = new HalvixTextLabel(body);
  text->setObjectName(QStringLiteral("location-sharing-confirm-body"));
  text->setWordWrap(true);
  HalvixDialogOptions options;
  options.confirmVariant = HalvixButtonVariant::danger;
  options.cancelLabel = AppLocalizations::of(this).text(tx::commonCancel);
  const QString confirmLabel = AppLocalizations::of(this).text(tx::commPrivacyStopSharing);
  const std::optional<bool> yes = co_await HalvixDialog::show<bool>(this, title, text, confirmLabel, options);
  // A dialog closed without an answer gives nullopt and counts as no, so access is not withdrawn
  // by accident.
  co_return yes.value_or(false);
}
