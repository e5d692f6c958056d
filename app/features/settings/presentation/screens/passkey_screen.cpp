/*
 * Renders the passkey list from a controller that holds all the state; the screen itself keeps
 * only the current view. A button calls the controller, the controller signals a change, and a
 * queued render() replaces the whole view with a spinner, a load error or the full page. Dialogs
 * and messages reach the controller as ports, and the constructor supplies its own for those the
 * caller left empty.
 */
#include "features/settings/presentation/screens/passkey_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/centred_scroll.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/controller/passkey_controller.h"
#include "features/settings/presentation/widgets/account_ui.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

void PasskeyScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new PasskeyScreen; });
}

// Passes empty ports on, so both the confirmation and the messages use the defaults below.
PasskeyScreen::PasskeyScreen(QWidget* parent) : PasskeyScreen(PasskeyPorts(), parent) {}

PasskeyScreen::PasskeyScreen(PasskeyPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("passkey-screen"));
  // The default ports are stored in the controller and may be called late, so they hold the screen
  // weakly: with the screen gone, the confirmation answers no and the message is dropped.
  QPointer<PasskeyScreen> self(this);
  if (!ports.confirm)
    ports.confirm = [self](QString title, QString body, QString label) -> QCoro::Task<bool> {
      if (!self) co_return false;
      auto* text = AccountUi::label(body, hv(self).textMuted, 14);
      HalvixDialogOptions dialog;
      dialog.confirmVariant = HalvixButtonVariant::danger;
      dialog.cancelLabel = AppLocalizations::of(self).text(tx::commonCancel);
      // A dialog that closes without an answer gives no value, which counts as no, so a passkey is
      // not removed by dismissing the question.
      const std::optional<bool> yes = co_await HalvixDialog::show<bool>(self, title, text, label, dialog);
      co_return yes.value_or(false);
    };
  if (!ports.showMessage)
    ports.showMessage = [self](const QString& text) {
      if (self) HalvixSnackbar::show(self, text, HalvixTone::alert);
    };
  // The ports must be complete by now, because they are moved into the controller here.
  m_controller = new PasskeyController(std::move(ports), this);
  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsPasskeyTitle;
  options.body = body;
  options.showBack = true;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  QPointer<PasskeyController> controller(m_controller);
  options.onRefresh = [controller] {
    if (controller) fireAndForget(controller->load(), QStringLiteral("passkeys.refresh"));
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new DashboardScaffold(std::move(options)));
  // Has to exist before the two handlers below can fire, as both go through it. They ask for a
  // render instead of calling render() directly.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &PasskeyController::changed, this, [this] { m_rebuild->schedule(); });
  HalvixContext::onThemeChanged(this, [this] { m_rebuild->schedule(); });
  // Draws the first view before the load starts. The change signal is already connected at this
  // point, so whatever the load reports reaches the page.
  render();
  fireAndForget(m_controller->load(), QStringLiteral("passkeys.load"));
}

PasskeyScreen::~PasskeyScreen() = default;

// Picks one of three views, in this order: loading hides everything else, a load error hides the
// list, and only then comes the page proper. Every branch must leave its new widget in m_view,
// since that is how the next call finds what to take away.
void PasskeyScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const PasskeyController& s = *m_controller;
  if (m_view) {
    // The old view is deleted only when the event loop gets to it, so it is hidden first;
    // otherwise it would share the body with the new one for a moment.
    m_view->hide();
    m_view->deleteLater();
  }
  QPointer<PasskeyController> controller(m_controller);
  if (s.isLoading()) {
    m_view = new HalvixLoadingState(t.text(tx::settingsLoading));
    m_view->setObjectName(QStringLiteral("passkeys-loading"));
    m_bodyLayout->addWidget(m_view);
    return;
  }
  // Replaces the whole page, unlike an error from adding a passkey, which appears as a banner
  // below the list and leaves the list usable.
  if (s.loadError()) {
    auto* failed = new QWidget;
    failed->setObjectName(QStringLiteral("passkeys-load-error"));
    auto* box = new QVBoxLayout(failed);
    box->setContentsMargins(24, 24, 24, 24);
    box->addStretch(1);
    box->addWidget(new HalvixBanner(*s.loadError(), HalvixTone::alert));
    auto* retry = new HalvixButton(t.text(tx::settingsRetry), [controller] {
      if (controller) fireAndForget(controller->load(), QStringLiteral("passkeys.retry"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::md);
    retry->setIcon(HalvixGlyphs::icon(HalvixGlyph::restart));
    retry->setObjectName(QStringLiteral("passkeys-retry"));
    box->addWidget(retry, 0, Qt::AlignHCenter);
    box->addStretch(2);
    m_view = failed;
    m_bodyLayout->addWidget(failed);
    return;
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  auto* about = new HalvixSettingsSection(t.text(tx::settingsPasskeyAbout));
  auto* description = AccountUi::label(t.text(tx::settingsPasskeyDescriptionDesktop), c.textMuted, 13);
  description->setContentsMargins(16, 12, 16, 12);
  about->addRow(description);
  column->addWidget(about);
  // A notice only: the list below is still built, so passkeys can be removed where none can be
  // made.
  if (!s.isAvailable()) {
    auto* banner = new HalvixBanner(t.text(tx::settingsPasskeyNotSupportedDesktop), HalvixTone::warning);
    banner->setObjectName(QStringLiteral("passkeys-not-supported"));
    column->addWidget(banner);
  }
  // With no passkeys the section is left out altogether, title included.
  if (!s.passkeys().isEmpty()) {
    auto* section = new HalvixSettingsSection(t.text(tx::settingsPasskeyYourPasskeys));
    section->setObjectName(QStringLiteral("passkeys-list"));
    const QLocale locale;
    for (const QJsonObject& passkey : s.passkeys()) {
      // The id ties the row to the controller: it names the row and its button, is compared with
      // the deletion in progress and is what gets deleted. The name is only the readable title.
      const QString id = passkey.value(QLatin1String("credentialId")).toString();
      const QString name = PasskeyController::title(passkey, t);
      auto* row = new HalvixSettingsRow(name, HalvixGlyphs::icon(HalvixGlyph::lock));
      row->setObjectName(QStringLiteral("passkey-row-") + id);
      row->setSubtitle(PasskeyController::subtitle(passkey, t, locale));
      QWidget* trailing = nullptr;
      // The row being deleted shows a spinner in place of its button, so the removal cannot be
      // pressed a second time; the other rows keep theirs.
      if (s.deletingId() == id) {
        trailing = new HalvixSpinner(20);
      } else {
        HalvixIconButtonOptions remove;
        remove.icon = HalvixGlyphs::icon(HalvixGlyph::bin);
        remove.color = c.alert;
        remove.size = 36;
        remove.tooltip = t.text(tx::settingsPasskeyRemoveTitle);
        // Id and name are copied, because the handler runs long after the loop variable is gone
        // and the list may have been reloaded by then.
        remove.onPressed = [controller, id, name] {
          if (controller) fireAndForget(controller->deletePasskey(id, name), QStringLiteral("passkeys.remove"));
        };
        trailing = new HalvixIconButton(remove);
        trailing->setObjectName(QStringLiteral("passkey-remove-") + id);
      }
      row->setTrailing(trailing);
      section->addRow(row);
    }
    column->addWidget(section);
  }
  if (s.addError()) {
    auto* banner = new HalvixBanner(*s.addError(), HalvixTone::alert);
    banner->setObjectName(QStringLiteral("passkeys-add-error"));
    column->addWidget(banner);
  }
  // Only where this computer can make a passkey: elsewhere the page lists
  // and removes the ones made on other devices.
  if (s.isAvailable()) {
    auto* add = new HalvixButton(t.text(tx::settingsPasskeyAddButton), [controller] {
      if (controller) fireAndForget(controller->addPasskey(), QStringLiteral("passkeys.add"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::md);
    add->setIcon(HalvixGlyphs::icon(HalvixGlyph::add));
    add->setObjectName(QStringLiteral("passkeys-add"));
    add->setFullWidth(true);
    // Both values are read once, at render time. The button therefore changes its state only with
    // the next render, after the controller has signalled a change.
    add->setLoading(s.isAdding());
    add->setEnabled(s.canAdd());
    column->addWidget(add);
  }
  column->addStretch(1);
  QScrollArea* scroll = CentredScroll::make(QStringLiteral("passkeys-page"), content, 680);
  m_view = scroll;
  m_bodyLayout->addWidget(scroll);
}
