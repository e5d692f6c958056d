/*
 * Asks the user to let an outside app use the account, with a choice of devices and data and a
 * verification code. The controller holds the phase and all choices, and the widgets pass each
 * change to it and are drawn again from its state. Each change signal leads to render(), which
 * compares layoutKey() with the key of the card on display and calls buildCard() just when they
 * differ. Otherwise it updates the Authorize button alone, which keeps the code field and its
 * focus alive. A theme or language change clears the stored key to force a new card.
 */
#include "features/auth/presentation/screens/oauth_consent_screen.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/utils/oauth_scope_text.h"
#include "features/auth/presentation/controller/oauth_consent_controller.h"
#include "features/auth/presentation/widgets/auth_page.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kConsentCardWidth = 460;
constexpr int kConsentListHeight = 200;

// Turns a task with a result into one without, the form the callers here hand to fireAndForget.
// The task is taken by value, so this coroutine's frame owns it until it finishes.
QCoro::Task<> consentDiscard(QCoro::Task<QVariant> task) { co_await std::move(task); }

// The QPointer is a by-value parameter and so is copied into the coroutine frame, independent of
// the caller's lambda. If the screen is gone or has no navigator, the task completes without
// opening a page.
QCoro::Task<> consentPushTwoFactorSettings(QPointer<QWidget> screen) {
  Navigator* nav = screen ? Navigator::of(screen) : nullptr;
  if (!nav) co_return;
  // A page of the account settings; a placeholder until they are built.
  RouteTarget target;
  target.screen = QStringLiteral("TwoFactorScreen");
  co_await nav->pushRoute(AppRoutes::build(target));
}

QWidget* consentScrollList(QWidget* rows, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  // The scroll area takes ownership of the rows, which is why callers create them without a
  // parent.
  scroll->setWidget(rows);
  // Lets the rows follow the width of the area, which matters because the horizontal bar is
  // switched off. The height set below is an upper limit, so a long list scrolls inside the card
  // and does not push the code field far down.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setMaximumHeight(kConsentListHeight);
  return scroll;
}
}  // namespace

void OAuthConsentScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("OAuthConsentScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new OAuthConsentScreen(route.arguments(), route.name());
  });
}

OAuthConsentScreen::OAuthConsentScreen(QVariant arguments, QString routeName, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("oauth-consent-screen"));
  QPointer<OAuthConsentScreen> self(this);
  OAuthConsentPorts ports;
  ports.isShown = [self] { return self && Route::of(self) != nullptr; };
  ports.leave = [self] {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    if (!nav) return;
    // Opened on top of another page, the screen just goes back to it. As the first route there is
    // nothing to return to, so the dashboard takes its place.
    if (nav->canPop())
      nav->pop();
    else
      fireAndForget(consentDiscard(nav->pushReplacement(QStringLiteral("/dashboard"))), QStringLiteral("consent.leave"));
  };
  ports.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  ports.openTwoFactorSettings = [self] { return consentPushTwoFactorSettings(QPointer<QWidget>(self.data())); };
  m_controller = new OAuthConsentController(std::move(arguments), std::move(routeName), std::move(ports), this);

  const auto frame = AuthPage::build(this, AppLocalizations::of(this).text(tx::commAuthConnectAnApp), kConsentCardWidth);
  frame.bar->setObjectName(QStringLiteral("oauth-consent-app-bar"));
  m_content = frame.content;
  // This layout is installed once and kept: buildCard() empties and refills it, and relies on it
  // being a QVBoxLayout.
  new QVBoxLayout(m_content);

  connect(m_controller, &OAuthConsentController::changed, this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this, bar = frame.bar] {
    AuthPage::retitle(bar, AppLocalizations::of(this).text(tx::commAuthConnectAnApp));
    // layoutKey() contains separators even with no devices or resources, so it is never empty and
    // an empty stored key is sure to differ. Without this, render() would find the key unchanged
    // and leave the old language on the card.
    m_builtKey.clear();
    render();
  });
  HalvixContext::onThemeChanged(this, [this] {
    update();
    // Colours, fonts and tinted icons are fixed into the widgets when the card is built, so a new
    // theme needs a new card as well as a repaint of the background.
    m_builtKey.clear();
    render();
  });
  // Draws the controller's starting phase at once, so the page has a card before load() begins.
  render();
  // Once the screen stands in its route, so that the answer finds it shown.
  QTimer::singleShot(0, this, [this] { fireAndForget(m_controller->load(), QStringLiteral("consent.load")); });
}

QString OAuthConsentScreen::layoutKey() const {
  // Everything the card's shape depends on; typing the code only moves the
  // Authorize button's state, so the field keeps its focus.
  const auto* c = m_controller;
  // Enums and flags are written as numbers, a flag as 1 or 0. When the card starts to show
  // something new that can change while it is open, that value belongs in this key, or the change
  // stays invisible until something else forces a rebuild.
  QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|")
                    .arg(int(c->phase()))
                    .arg(int(c->error()))
                    .arg(c->isAuthorizing())
                    .arg(c->fullAccess())
                    .arg(c->fullResourceAccess())
                    .arg(c->emailCodeSent());
  // One digit per device in list order: three devices with the first and last chosen add "101".
  // The bar after them keeps the two lists apart, since devices "10" with resource "1" would
  // otherwise read the same as device "1" with resources "01".
  for (const auto& d : c->devices()) key += c->isDeviceSelected(d.deviceId) ? QLatin1Char('1') : QLatin1Char('0');
  key += QLatin1Char('|');
  if (c->info())
    for (const auto& r : c->info()->resources) key += c->isResourceSelected(r.resource) ? QLatin1Char('1') : QLatin1Char('0');
  return key;
}

void OAuthConsentScreen::render() {
  const QString key = layoutKey();
  if (key != m_builtKey) {
    // Stored before the card is built, so a render() that arrives during the build sees the new
    // key and does not start a second one.
    m_builtKey = key;
    buildCard();
  }
  // canApprove() can change with each typed digit while the key stays the same, so this runs on
  // every pass. It also gives a freshly built button its first state.
  if (m_authorize) m_authorize->setEnabled(m_controller->canApprove());
}

void OAuthConsentScreen::buildCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const auto& type = HalvixContext::textTheme();
  auto* ctl = m_controller;
  auto* layout = static_cast<QVBoxLayout*>(m_content->layout());
  // Deleting a widget also takes its item out of the layout. What the loop below still finds are
  // items without a widget, such as the stretch added under the card.
  qDeleteAll(m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  while (layout->count() > 0) delete layout->takeAt(0);
  // The old button was just deleted, and the phases that return early below make no new one.
  // render() tests this pointer, so it must not keep the old address.
  m_authorize = nullptr;

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* card = new HalvixCard(body, m_content);
  card->setObjectName(QStringLiteral("oauth-consent-card"));
  layout->addWidget(card);
  layout->addStretch(1);

  // This helper and those after it capture locals by reference and are valid just during this
  // call. Callbacks stored in widgets must capture the controller pointer or copies of values, as
  // the ones below do.
  const auto brand = [&] {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* icon = new QLabel(body);
    icon->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/hub.svg"), 28, c.primary, devicePixelRatioF()));
    row->addWidget(icon);
    QFont bold = type.titleLarge.font();
    bold.setBold(true);
    row->addWidget(AuthPage::text(QStringLiteral("Halvix"), "oauth-consent-brand", bold, c.text, body));
    row->addStretch(1);
    column->addLayout(row);
  };
  const auto button = [&](const QString& label, std::function<void()> run, HalvixButtonVariant variant, const char* name,
                          HalvixButtonSize size = HalvixButtonSize::md) {
    auto* b = new HalvixButton(label, std::move(run), variant, size, body);
    b->setObjectName(QString::fromLatin1(name));
    // Small buttons keep their natural width at the leading edge; the others span the card.
    b->setFullWidth(size != HalvixButtonSize::sm);
    column->addWidget(b, 0, size == HalvixButtonSize::sm ? Qt::AlignLeading : Qt::Alignment());
    return b;
  };
  const auto title = [&](const QString& text) {
    QFont bold = type.titleSmall.font();
    bold.setBold(true);
    column->addWidget(AuthPage::text(text, nullptr, bold, c.text, body));
  };
  const auto tag = [&](const QString& text, bool highlighted, QWidget* parent) {
    // The chip gets an empty callback because it serves as a label here, not as a choice.
    return new HalvixChip(text, highlighted ? HalvixTone::primary : HalvixTone::neutral, highlighted, {}, parent);
  };
  const QString named = ctl->info() ? ctl->info()->clientName : QString();
  // The fallback wording covers both a missing info() and an app that gave no name, so sentences
  // with a name slot are never left with a gap.
  const QString clientName = named.isEmpty() ? t.text(tx::commAuthTheApp) : named;

  switch (ctl->phase()) {
    case OAuthConsentController::Phase::loading:
      column->addWidget(new HalvixLoadingState(t.text(tx::commAuthLoading), body));
      return;
    case OAuthConsentController::Phase::done:
      column->addWidget(new HalvixLoadingState(t.text(tx::commAuthConnecting), body));
      return;
    case OAuthConsentController::Phase::invalid: {
      brand();
      auto* mark = new QLabel(body);
      mark->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::close, 48, c.alert, devicePixelRatioF()));
      mark->setAlignment(Qt::AlignCenter);
      column->addWidget(mark);
      // The phase can be invalid with no specific error recorded; the general text about the link
      // then fills the place.
      const QString error = ctl->error() == OAuthConsentController::Error::none
                                ? t.text(tx::commAuthLinkInvalidOrExpired)
                                : OAuthConsentController::errorText(t, ctl->error());
      column->addWidget(AuthPage::text(error, "oauth-consent-error", type.bodyLarge.font(), c.text, body, Qt::AlignCenter));
      column->addWidget(AuthPage::text(t.text(tx::commAuthStartConnectionAgain), nullptr, type.bodyMedium.font(), c.textMuted, body,
                                    Qt::AlignCenter));
      button(t.text(tx::commAuthClose), [ctl] { ctl->deny(); }, HalvixButtonVariant::ghost, "oauth-consent-close");
      return;
    }
    case OAuthConsentController::Phase::twofaRequired:
      brand();
      column->addWidget(AuthPage::text(t.text(tx::commAuthTwoStepRequired), "oauth-consent-title", type.titleLarge.font(), c.text, body));
      column->addWidget(AuthPage::text(t.text(tx::commAuthTwoStepTurnOn, clientName), nullptr, type.bodyMedium.font(), c.textMuted, body));
      button(t.text(tx::commAuthEnableTwoStep), [ctl] {
        fireAndForget(ctl->openTwoFactorSettings(), QStringLiteral("consent.two_factor"));
      }, HalvixButtonVariant::primary, "oauth-consent-enable-two-step");
      // Runs the same load() as the opening of the screen, so a user who has turned two-step
      // verification on can continue without starting the connection over.
      button(t.text(tx::commAuthEnabledRecheck), [ctl] { fireAndForget(ctl->load(), QStringLiteral("consent.recheck")); },
             HalvixButtonVariant::ghost, "oauth-consent-recheck");
      button(t.text(tx::commonCancel), [ctl] { ctl->deny(); }, HalvixButtonVariant::ghost, "oauth-consent-cancel");
      return;
    case OAuthConsentController::Phase::consent:
      break;
  }

  brand();
  column->addWidget(AuthPage::text(t.text(tx::commAuthAuthorizeAccess), "oauth-consent-title", type.titleLarge.font(), c.text, body));
  // Uses a separate sentence for an unnamed app and does not put the fallback name into the other
  // one, so translators can word each freely.
  const QString allowed = named.isEmpty() ? t.text(tx::commAuthAnAppWillBeAllowed) : t.text(tx::commAuthAppWillBeAllowed, named);
  column->addWidget(AuthPage::text(allowed, "oauth-consent-client", type.bodyMedium.font(),
                                c.text, body));
  QStringList scopes;
  // info() is read without a null check from here on, so the controller must have it set before it
  // enters the consent phase. An empty scope list still gets one line, so the box is never blank.
  for (const auto& s : ctl->info()->scopes) scopes.append(QStringLiteral("•  ") + OAuthScopeText::describe(t, s));
  if (scopes.isEmpty()) scopes.append(t.text(tx::commAuthAccessYourAccount));
  auto* scopeBox = new QFrame(body);
  scopeBox->setObjectName(QStringLiteral("oauth-consent-scopes"));
  scopeBox->setFrameShape(QFrame::StyledPanel);
  auto* scopeColumn = new QVBoxLayout(scopeBox);
  for (const auto& line : scopes) scopeColumn->addWidget(AuthPage::text(line, nullptr, type.bodyMedium.font(), c.text, scopeBox));
  column->addWidget(scopeBox);
  // The line is left out when the controller has no host to name.
  if (const auto host = ctl->returnHost()) {
    column->addWidget(AuthPage::text(QStringLiteral("↗ ") + t.text(tx::commAuthYouWillReturnTo, *host), "oauth-consent-return",
                                  type.bodySmall.font(), c.textMuted, body));
  }

  // Devices.
  title(t.text(tx::commAuthDevicesConnectionCanUse));
  auto* full = new HalvixSwitch(ctl->fullAccess(), [ctl](bool on) { ctl->setFullAccess(on); },
                                t.text(tx::commAuthFullAccessAllDevices), body);
  full->setObjectName(QStringLiteral("oauth-consent-full-access"));
  column->addWidget(full);
  // Full access makes single choices pointless, so the list is shown just without it. The switch
  // is part of the layout key, and flipping it rebuilds the card with or without the list.
  if (!ctl->fullAccess()) {
    auto* chooseRow = new QHBoxLayout;
    chooseRow->addWidget(AuthPage::text(t.text(tx::commAuthChooseWhichDevices), nullptr, type.bodyMedium.font(), c.text, body), 1);
    if (!ctl->devices().isEmpty()) {
      // The caption follows the selection: once every device is chosen it offers to clear, and the
      // same toggle call serves both directions. Each selection changes the key, so the caption is
      // renewed with the card.
      auto* all = new HalvixButton(ctl->allDevicesSelected() ? t.text(tx::commAuthClearAll) : t.text(tx::commAuthSelectAll),
                                   [ctl] { ctl->toggleAllDevices(); }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, body);
      all->setObjectName(QStringLiteral("oauth-consent-select-all"));
      chooseRow->addWidget(all);
    }
    column->addLayout(chooseRow);
    if (ctl->devices().isEmpty()) {
      column->addWidget(AuthPage::text(t.text(tx::commAuthNoMcpDevices), "oauth-consent-no-devices", type.bodySmall.font(),
                                    c.textMuted, body));
    } else {
      auto* rows = new QWidget;
      auto* rowColumn = new QVBoxLayout(rows);
      rowColumn->setContentsMargins(0, 0, 0, 0);
      for (const auto& d : ctl->devices()) {
        auto* line = new QHBoxLayout;
        // A copy for the checkbox callback, which runs long after the loop variable is gone.
        const QString id = d.deviceId;
        auto* box = new HalvixCheckbox(ctl->isDeviceSelected(id), [ctl, id](bool on) { ctl->setDeviceSelected(id, on); },
                                       id, rows);
        box->setObjectName(QStringLiteral("oauth-consent-device-") + id);
        line->addWidget(box, 1);
        if (d.source == QLatin1String("shared")) line->addWidget(tag(t.text(tx::commAuthTagShared), false, rows));
        // A device with write access gets the read-write text and the highlighted tone; a
        // read-only one gets the plain tag. A shared device carries its own tag in front of this
        // one.
        line->addWidget(tag(d.canWrite ? t.text(tx::commAuthTagReadWrite) : t.text(tx::commAuthTagRead), d.canWrite, rows));
        rowColumn->addLayout(line);
      }
      column->addWidget(consentScrollList(rows, body));
    }
  }
  column->addWidget(AuthPage::text(t.text(tx::commAuthAiOnlyWhatYouGrant), nullptr, type.bodySmall.font(), c.textMuted, body));

  // Data categories.
  if (!ctl->info()->resources.isEmpty()) {
    title(t.text(tx::commAuthAccountDataItCanUse));
    auto* fullData = new HalvixSwitch(ctl->fullResourceAccess(), [ctl](bool on) { ctl->setFullResourceAccess(on); },
                                      t.text(tx::commAuthFullAccessAllData), body);
    fullData->setObjectName(QStringLiteral("oauth-consent-full-data"));
    column->addWidget(fullData);
    if (!ctl->fullResourceAccess()) {
      auto* rows = new QWidget;
      auto* rowColumn = new QVBoxLayout(rows);
      rowColumn->setContentsMargins(0, 0, 0, 0);
      for (const auto& r : ctl->info()->resources) {
        auto* line = new QHBoxLayout;
        // The key identifies the resource towards the controller, while the label is for display.
        // Without a label the key itself is shown, so the checkbox is never nameless.
        const QString key = r.resource;
        auto* box = new HalvixCheckbox(ctl->isResourceSelected(key), [ctl, key](bool on) { ctl->setResourceSelected(key, on); },
                                       r.label.isEmpty() ? key : r.label, rows);
        box->setObjectName(QStringLiteral("oauth-consent-resource-") + key);
        line->addWidget(box, 1);
        line->addWidget(tag(r.supportsWrite ? t.text(tx::commAuthTagReadAct) : t.text(tx::commAuthTagRead), r.supportsWrite, rows));
        rowColumn->addLayout(line);
      }
      column->addWidget(consentScrollList(rows, body));
    }
    column->addWidget(AuthPage::text(t.text(tx::commAuthReadingAllowedActingOff), nullptr, type.bodySmall.font(), c.textMuted, body));
  }

  // Verification.
  column->addWidget(AuthPage::text(ctl->authenticatorOn() ? t.text(tx::commAuthEnterCodeAuthenticator) : t.text(tx::commAuthEnterCodeEmail),
                                "oauth-consent-instruction", type.bodyMedium.font(), c.text, body));
  if (ctl->showsSendCode()) {
    button(t.text(tx::commAuthSendMeCode), [ctl] { fireAndForget(ctl->sendEmailCode(), QStringLiteral("consent.send_code")); },
           HalvixButtonVariant::ghost, "oauth-consent-send-code", HalvixButtonSize::sm);
  }
  HalvixTextFieldOptions codeOptions;
  codeOptions.label = t.text(tx::commAuthVerificationCode);
  codeOptions.keyboardType = Qt::ImhDigitsOnly;
  codeOptions.autocorrect = false;
  auto* code = new HalvixTextField(codeOptions, body);
  code->setObjectName(QStringLiteral("oauth-consent-code"));
  // A rebuild creates a new field, so the digits typed so far are put back from the controller.
  // This comes before the callback is attached, so restoring them is not reported as typing.
  code->setText(ctl->code());
  code->setOnChanged([ctl](const QString& text) { ctl->setCode(text); });
  column->addWidget(code);

  if (ctl->error() != OAuthConsentController::Error::none) {
    column->addWidget(AuthPage::text(OAuthConsentController::errorText(t, ctl->error()), "oauth-consent-error",
                                  type.bodyMedium.font(), c.alert, body));
  }
  m_authorize = button(ctl->isAuthorizing() ? t.text(tx::commAuthAuthorizing) : t.text(tx::commAuthAuthorize),
                       [ctl] { fireAndForget(ctl->authorize(), QStringLiteral("consent.authorize")); },
                       HalvixButtonVariant::primary, "oauth-consent-authorize");
  // Starting or ending the authorization changes the key, so the caption, the loading mark and the
  // state of Deny are set once per build and need no update in render().
  m_authorize->setLoading(ctl->isAuthorizing());
  auto* deny = button(t.text(tx::commAuthDeny), [ctl] { ctl->deny(); }, HalvixButtonVariant::ghost, "oauth-consent-deny");
  deny->setEnabled(!ctl->isAuthorizing());
}

void OAuthConsentScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}
