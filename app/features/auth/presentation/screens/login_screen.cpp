/*
 * Lays out the sign-in page and connects it to two controllers it owns, one for the form and one
 * for the QR code. User actions go to the controller, whose navigation comes back through
 * callbacks set in the constructor; state comes back through the changed signal, on which render()
 * rewrites the widgets. build() makes the form anew on a language change, while render() updates
 * it in place and adds optional rows through placeRow(). Typed values and the QR state live in the
 * controllers, so they outlast the widgets. Long operations are started as coroutines that nobody
 * waits for here.
 */
#include "features/auth/presentation/screens/login_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/design_system/halvix_paint.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/storage/secure_store.h"
#include "features/auth/presentation/controller/login_controller.h"
#include "features/auth/presentation/controller/qr_login_panel_controller.h"
#include "features/auth/presentation/widgets/auth_page.h"
#include "features/auth/presentation/widgets/login_app_icon.h"
#include "features/auth/presentation/widgets/password_eye_icon.h"
#include "features/auth/presentation/widgets/qr_login_panel.h"
#include "features/auth/presentation/widgets/social_auth_buttons.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {
constexpr int kContentMaxWidth = 460;

// Navigation tasks yield a QVariant that the login flow has no use for; awaiting them here gives
// fireAndForget a task without a result.
QCoro::Task<> loginDiscard(QCoro::Task<QVariant> task) { co_await std::move(task); }

// Resolves to true only if the pushed page closes with a boolean true. A screen that has gone, or
// one without a navigator, counts as not confirmed. The screen pointer is used before the wait and
// not after it, so the screen may go while the challenge is open.
QCoro::Task<bool> loginPushTwoFactor(QPointer<QWidget> screen, TwoFactorRequiredException challenge) {
  Navigator* nav = screen ? Navigator::of(screen) : nullptr;
  if (!nav) co_return false;
  // The second-factor screen registers its builder under this name; until
  // then a placeholder page stands there, which can only be left (false).
  RouteTarget target;
  target.screen = QStringLiteral("LoginTwoFactorScreen");
  // A challenge without a primary method still has the key in the map, with an invalid QVariant as
  // its value.
  QVariantMap input{{QStringLiteral("challengeId"), challenge.challengeId()},
                    {QStringLiteral("methods"), challenge.methods()},
                    {QStringLiteral("primaryMethod"), challenge.primaryMethod() ? QVariant(*challenge.primaryMethod()) : QVariant()}};
  target.input = input;
  target.settings.arguments = input;
  const QVariant result = co_await nav->pushRoute(AppRoutes::build(target));
  // The type is checked first because QVariant::toBool() also converts other types: a string "yes"
  // or the number 1 would otherwise pass as a confirmed second factor.
  co_return result.typeId() == QMetaType::Bool && result.toBool();
}

QLabel* loginAppIcon(QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setObjectName(QStringLiteral("login-app-icon"));
  icon->setAccessibleName(QStringLiteral("Halvix"));
  icon->setFixedSize(LoginAppIcon::kTile, LoginAppIcon::kTile);
  return icon;
}
}  // namespace

void LoginScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("LoginScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    // A route without arguments, or without this key, gives an invalid QVariant here, which reads
    // as false: the ordinary sign-in.
    const bool addAccount = route.arguments().toMap().value(QStringLiteral("fromAddAccount")).toBool();
    auto* screen = new LoginScreen(addAccount, route.host());
    if (addAccount) {
      // The route is never popped: leaving goes back to the current account.
      QPointer<LoginScreen> guard(screen);
      route.setWillPop([guard]() -> QCoro::Task<bool> {
        // The handler belongs to the route and may be called when the screen is already gone,
        // hence the guard. It answers false either way, so the pop itself is refused.
        if (guard) fireAndForget(guard->controller()->returnToDashboard(), QStringLiteral("login.return"));
        co_return false;
      });
    }
    return screen;
  });
}

// The order matters: the controllers come first because build() reads them, and build() comes
// before the connections because the fieldsFilled handler uses m_identifier without a null check.
LoginScreen::LoginScreen(bool addAccountMode, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("login-screen"));
  // The callbacks below can be called from a coroutine that finishes after the widget is
  // destroyed. The QPointer turns null then, and they do nothing or answer false.
  QPointer<LoginScreen> self(this);
  LoginControllerPorts ports;
  // Being alive is not enough: the screen counts as shown only while it can also be found in a
  // route.
  ports.isShown = [self] { return self && Route::of(self) != nullptr; };
  ports.replaceRoute = [self](const QString& route) {
    if (Navigator* nav = self ? Navigator::of(self) : nullptr)
      fireAndForget(loginDiscard(nav->pushReplacement(route)), QStringLiteral("login.route"));
  };
  ports.pushRoute = [self](const QString& route) {
    if (Navigator* nav = self ? Navigator::of(self) : nullptr)
      fireAndForget(loginDiscard(nav->push(route)), QStringLiteral("login.push"));
  };
  ports.pushTwoFactor = [self](TwoFactorRequiredException challenge) {
    return loginPushTwoFactor(QPointer<QWidget>(self.data()), std::move(challenge));
  };
  m_controller = new LoginController(addAccountMode, std::move(ports), this);
  // Owned here, not by the panel: a rebuild of the screen keeps the code.
  m_qr = new QrLoginPanelController(
      QStringLiteral("app"), [self] { return self && Route::of(self) != nullptr; },
      [self](SessionTokens tokens) {
        // An approved QR code joins the same controller as a typed password, so what follows a
        // sign-in is decided in one place.
        if (self) fireAndForget(self->m_controller->onQrApproved(std::move(tokens)), QStringLiteral("login.qr"));
      },
      this);

  // The bar shows only when the page is taller than the window (large text, a small screen).
  m_content = AuthPage::build(this, QString(), kContentMaxWidth).content;

  build();
  connect(m_controller, &LoginController::changed, this, [this] { render(); });
  // The keyring's wait is announced by a notifier of its own and not by the controller, so
  // render() has to listen to both to show or hide that row in time.
  connect(&SecureStorePatience::waitingForUser(), &ChangeNotifier::changed, this, [this] { render(); });
  // Text set by the controller does not reach the field by itself, since render() leaves field
  // texts alone; this pushes the identifier in.
  connect(m_controller, &LoginController::fieldsFilled, this, [this] { m_identifier->setText(m_controller->identifier()); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { build(); });
  HalvixContext::onThemeChanged(this, [this] {
    // The page background is painted in paintEvent(), which render() does not trigger by itself,
    // so a theme change asks for both.
    update();
    render();
  });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Other state changes, such as going to the background, are ignored; the controller hears only
    // of the return to the foreground.
    if (state == Qt::ApplicationActive) fireAndForget(m_controller->onResumed(), QStringLiteral("login.resume"));
  });
  // Once the screen stands in its route, so that the answers find it shown.
  QTimer::singleShot(0, this, [this] { fireAndForget(m_controller->initBiometric(), QStringLiteral("login.init")); });
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::build() {
  // Made before the old widgets are deleted and destroyed when build() returns, so that its
  // lifetime spans the whole exchange of widgets.
  const HalvixFocusKeeper keep(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // Rebuilt whole on a language change; the values live in the controller.
  qDeleteAll(m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  // A widget takes a new layout only when it has none, so the old one must go first. Deleting a
  // null layout does nothing.
  delete m_content->layout();
  m_column = new QVBoxLayout(m_content);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(12);

  // The old button was deleted with the other children. In the ordinary mode none is made, and
  // render() tells that from the null.
  m_back = nullptr;
  if (m_controller->isAddAccountMode()) {
    m_back = new QToolButton(m_content);
    m_back->setObjectName(QStringLiteral("login-back"));
    m_back->setAutoRaise(true);
    m_back->setToolTip(t.text(tx::commonBack));
    m_back->setIconSize(QSize(24, 24));
    connect(m_back, &QToolButton::clicked, this,
            [this] { fireAndForget(m_controller->returnToDashboard(), QStringLiteral("login.return")); });
    m_column->addWidget(m_back, 0, Qt::AlignLeading);
  }

  m_column->addSpacing(12);
  auto* icon = loginAppIcon(m_content);
  m_column->addWidget(icon, 0, Qt::AlignHCenter);
  m_title = new QLabel(t.text(tx::commAuthWelcomeBack), m_content);
  m_title->setObjectName(QStringLiteral("login-title"));
  m_title->setTextFormat(Qt::PlainText);
  m_title->setAlignment(Qt::AlignCenter);
  m_column->addWidget(m_title);
  m_subtitle = new QLabel(t.text(tx::commAuthSignInSubtitle), m_content);
  m_subtitle->setObjectName(QStringLiteral("login-subtitle"));
  m_subtitle->setTextFormat(Qt::PlainText);
  m_subtitle->setAlignment(Qt::AlignCenter);
  m_subtitle->setWordWrap(true);
  m_column->addWidget(m_subtitle);
  m_column->addSpacing(8);

  // The panel stands in the page before its fields are made, so that they
  // are made in place rather than moved in.
  auto* panelBody = new QWidget;
  auto* surface = new HvSurface(panelBody, m_content);
  surface->setObjectName(QStringLiteral("login-panel"));
  m_column->addWidget(surface);
  auto* panel = new QVBoxLayout(panelBody);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(14);

  HalvixTextFieldOptions idOptions;
  idOptions.label = t.text(tx::commAuthEmailOrUsername);
  idOptions.hint = QStringLiteral("name@example.com");
  idOptions.prefixIcon = HalvixGlyphs::icon(HalvixGlyph::person);
  idOptions.keyboardType = Qt::ImhEmailCharactersOnly;
  idOptions.autofillHints = {QStringLiteral("username"), QStringLiteral("email")};
  idOptions.autocorrect = false;
  m_identifier = new HalvixTextField(idOptions, panelBody);
  m_identifier->setObjectName(QStringLiteral("login-identifier"));
  // After a language change this brings back what the user had typed, as does the same step for
  // the password below.
  m_identifier->setText(m_controller->identifier());
  m_identifier->setOnChanged([this](const QString& text) { m_controller->setIdentifier(text); });
  panel->addWidget(m_identifier);

  HalvixTextFieldOptions pwOptions;
  pwOptions.label = t.text(tx::commAuthPassword);
  pwOptions.hint = t.text(tx::commAuthEnterPassword);
  pwOptions.prefixIcon = QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/lock.svg"), 40, Qt::black));
  pwOptions.obscure = true;
  pwOptions.autofillHints = {QStringLiteral("password")};
  pwOptions.keyboardType = Qt::ImhHiddenText;
  m_password = new HalvixTextField(pwOptions, panelBody);
  m_password->setObjectName(QStringLiteral("login-password"));
  m_password->setText(m_controller->password());
  m_password->setOnChanged([this](const QString& text) { m_controller->setPassword(text); });
  m_eye = new QToolButton;
  m_eye->setObjectName(QStringLiteral("login-password-toggle"));
  m_eye->setAutoRaise(true);
  m_eye->setIconSize(QSize(20, 20));
  m_eye->setCursor(Qt::PointingHandCursor);
  connect(m_eye, &QToolButton::clicked, this, [this] { m_controller->togglePasswordVisible(); });
  m_password->setSuffix(m_eye);
  if (auto* line = qobject_cast<QLineEdit*>(m_password->editor())) {
    // Return in the password field sends the form, while in the identifier field, connected next,
    // it only moves the focus on to the password.
    connect(line, &QLineEdit::returnPressed, this, [this] { submit(); });
  }
  if (auto* line = qobject_cast<QLineEdit*>(m_identifier->editor())) {
    connect(line, &QLineEdit::returnPressed, this, [this] { m_password->editor()->setFocus(); });
  }
  panel->addWidget(m_password);

  // The rows most sign-ins never show (the "sign in faster" option, a rate
  // limit, the keyring's wait, biometric and passkey sign-in) are made the
  // first time they show, in their place: see placeRow.
  m_faster = nullptr;
  // The old rows went with the old panel, so these pointers must be cleared: render() takes a
  // non-null one for a living row and would write to a deleted widget.
  m_rateLimit.reset();
  m_keyringWait = nullptr;
  m_biometric = nullptr;
  m_passkey = nullptr;

  m_submit = new HalvixButton(t.text(tx::commAuthSignIn), [this] { submit(); }, HalvixButtonVariant::primary,
                              HalvixButtonSize::md, panelBody);
  m_submit->setObjectName(QStringLiteral("login-submit"));
  m_submit->setFullWidth(true);
  panel->addWidget(m_submit);
  // Kept for render() and placeRow(), which add rows later; both have to be set before the
  // render() call at the end of build().
  m_panelBody = panelBody;
  m_panel = panel;

  // The view is new on each build but is given the same m_qr. It stands in the outer column, not
  // in the panel that placeRow() inserts into.
  m_qrPanel = new QrLoginPanel(m_qr, m_content);
  m_column->addWidget(m_qrPanel);

  auto* links = new QHBoxLayout;
  links->setSpacing(8);
  m_signUp = new HalvixButton(t.text(tx::commAuthSignUp), [this] { m_controller->openSignUp(); }, HalvixButtonVariant::ghost,
                              HalvixButtonSize::sm, m_content);
  m_signUp->setObjectName(QStringLiteral("login-sign-up"));
  m_forgot = new HalvixButton(t.text(tx::commAuthForgotPassword), [this] { m_controller->openForgotPassword(); },
                              HalvixButtonVariant::ghost, HalvixButtonSize::sm, m_content);
  m_forgot->setObjectName(QStringLiteral("login-forgot-password"));
  links->addWidget(m_signUp);
  links->addStretch(1);
  links->addWidget(m_forgot);
  m_column->addLayout(links);

  m_social = new SocialAuthButtons(m_content);
  connect(m_social, &SocialAuthButtons::providerChosen, this,
          [this](const QString& provider) { m_controller->openSocialLogin(provider); });
  m_column->addWidget(m_social);
  m_column->addStretch(1);

  const HalvixColors c = hv(this);
  icon->setPixmap(LoginAppIcon::pixmap(c, devicePixelRatioF()));
  render();
  // The scroll area measured its page before the form was in it, and a form
  // made while the window is hidden does not tell it: the first frame would
  // lay the form out squeezed, draw it, and lay it out again.
  m_content->updateGeometry();
}

// Rewrites the whole visible state from the controllers and can be called at any time and
// repeatedly. An optional row is made when its condition first holds and afterwards only hidden or
// shown, so it keeps its place and Tab order.
void LoginScreen::render() {
  if (!m_submit) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const auto& type = HalvixContext::textTheme();
  const bool busy = m_controller->isBusy();
  const int remaining = m_controller->rateLimitRemaining();
  // Runs on the change from idle to busy, before the controls are disabled below, because Qt takes
  // the focus away from a widget that gets disabled. Focus outside this screen is recorded as
  // null, so that it is not pulled back here afterwards.
  if (busy && !m_wasBusy) {
    QWidget* focused = QApplication::focusWidget();
    m_focusBeforeBusy = focused && isAncestorOf(focused) ? focused : nullptr;
  }

  QPalette titlePalette = m_title->palette();
  titlePalette.setColor(QPalette::WindowText, c.text);
  m_title->setPalette(titlePalette);
  m_title->setFont(type.headlineSmall.font());
  QPalette subPalette = m_subtitle->palette();
  subPalette.setColor(QPalette::WindowText, c.textMuted);
  m_subtitle->setPalette(subPalette);
  m_subtitle->setFont(type.bodyMedium.font());

  if (m_back) {
    m_back->setEnabled(!busy);
    m_back->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::arrowBack, 24, c.text, devicePixelRatioF())));
  }
  m_identifier->setErrorText(m_controller->identifierError());
  m_password->setErrorText(m_controller->passwordError());
  m_identifier->setEnabled(!busy);
  m_password->setEnabled(!busy);
  // Applied from the controller on each render, as a rebuilt field knows nothing of an earlier
  // press on the eye button.
  applyPasswordVisibility();
  m_eye->setEnabled(!busy);
  m_eye->setIcon(passwordEyeIcon(c.textMuted, m_controller->isPasswordVisible()));
  m_eye->setToolTip(m_controller->isPasswordVisible() ? t.text(tx::commonHidePassword) : t.text(tx::commonShowPassword));
  // Screen readers name the toggle by what it does now.
  m_eye->setAccessibleName(m_eye->toolTip());

  // Offered only where a biometric check can guard a saved password.
  const bool faster = m_controller->isBiometricAvailable();
  if (faster && !m_faster) {
    m_faster = new HalvixCheckbox(m_controller->signInFaster(), [this](bool v) { m_controller->setSignInFaster(v); },
                                  t.text(tx::commAuthSignInFaster), m_panelBody);
    m_faster->setObjectName(QStringLiteral("login-sign-in-faster"));
    placeRow(m_faster);
  }
  if (m_faster) {
    m_faster->setVisible(faster);
    // The box mirrors the controller's choice, so a change made there rather than by a click shows
    // as well.
    m_faster->setValue(m_controller->signInFaster());
    m_faster->setEnabled(!busy);
  }

  if (remaining > 0 && !m_rateLimit) {
    // The banner is a plain object and not a widget; what goes into the layout is its slot().
    m_rateLimit = std::make_unique<RateLimitBanner>(m_panelBody, QStringLiteral("login"));
    placeRow(m_rateLimit->slot());
  }
  // Called with 0 too once the banner exists, so that it learns when the limit has run out.
  if (m_rateLimit) m_rateLimit->show(remaining);

  // A keyring that asks its user (to create or unlock it) holds the sign-in up: say so.
  const bool keyringWait = busy && SecureStorePatience::waitingForUser().value();
  if (keyringWait && !m_keyringWait) {
    m_keyringWait = new QLabel(m_panelBody);
    m_keyringWait->setObjectName(QStringLiteral("login-keyring-wait"));
    m_keyringWait->setTextFormat(Qt::PlainText);
    m_keyringWait->setWordWrap(true);
    m_keyringWait->setAlignment(Qt::AlignCenter);
    placeRow(m_keyringWait);
  }
  if (m_keyringWait) {
    m_keyringWait->setVisible(keyringWait);
    m_keyringWait->setText(t.text(tx::commAuthWaitingForKeyring));
    HalvixPaint::styleLabel(m_keyringWait, type.bodyMedium.font(), c.textMuted);
  }

  // With 30 seconds remaining the button reads as "try again" with that number and is disabled; at
  // 0 it gets its usual label back and can be pressed unless the form is busy.
  m_submit->setLabel(remaining > 0 ? t.text(tx::commAuthTryAgainInSeconds, remaining) : t.text(tx::commAuthSignIn));
  m_submit->setLoading(busy);
  m_submit->setEnabled(!busy && remaining == 0);

  // Stricter than the "sign in faster" box above, which needs just the biometric check: without
  // saved credentials there is nothing for this button to sign in with.
  const bool biometricRow = m_controller->isBiometricAvailable() && m_controller->hasSavedCredentials();
  if (biometricRow && !m_biometric) {
    m_biometric = new HalvixButton(QString(), [this] {
      fireAndForget(m_controller->loginWithFaceId(), QStringLiteral("login.biometric"));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::md, m_panelBody);
    m_biometric->setObjectName(QStringLiteral("login-biometric"));
    m_biometric->setFullWidth(true);
    placeRow(m_biometric);
  }
  if (m_biometric) {
    m_biometric->setVisible(biometricRow);
    // Made with an empty label and named here, so the text follows the kind of biometrics the
    // controller reports at each render.
    m_biometric->setLabel(m_controller->hasFaceUnlock() ? t.text(tx::commAuthSignInWithFaceId)
                                                        : t.text(tx::commAuthSignInWithFingerprint));
    m_biometric->setEnabled(!busy);
  }
  // Shown only where the platform has a passkey authenticator.
  const bool passkey = m_controller->isPasskeyAvailable();
  if (passkey && !m_passkey) {
    m_passkey = new HalvixButton(t.text(tx::commAuthSignInWithPasskey), [this] {
      fireAndForget(m_controller->loginWithPasskey(), QStringLiteral("login.passkey"));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::md, m_panelBody);
    m_passkey->setObjectName(QStringLiteral("login-passkey"));
    m_passkey->setFullWidth(true);
    placeRow(m_passkey);
  }
  if (m_passkey) {
    m_passkey->setVisible(passkey);
    m_passkey->setEnabled(!busy);
  }
  m_signUp->setEnabled(!busy);
  m_forgot->setEnabled(!busy);
  m_social->setBusy(busy);
  m_qrPanel->setPanelEnabled(!busy);
  // Must stay below the setEnabled calls, since a control that is still disabled cannot take the
  // focus. A control that was hidden or disabled in the meantime, such as the submit button under
  // a rate limit, is passed over.
  if (!busy && m_wasBusy && m_focusBeforeBusy && m_focusBeforeBusy->isEnabled() && m_focusBeforeBusy->isVisible())
    m_focusBeforeBusy->setFocus(Qt::OtherFocusReason);
  if (!busy) m_focusBeforeBusy = nullptr;
  // Updated last, because both focus steps compare the new state with the one from the previous
  // render.
  m_wasBusy = busy;
}

// Puts a newly made row at its fixed place in the panel and in the Tab order. The member that
// holds the row must be assigned before the call, as the row is found by comparing it with the
// members listed here.
void LoginScreen::placeRow(QWidget* row) {
  // The panel's rows in their order, of which those not made yet are null;
  // the QR panel follows them.
  QWidget* const order[] = {m_identifier, m_password, m_faster, m_rateLimit ? m_rateLimit->slot() : nullptr,
                            m_submit, m_keyringWait, m_biometric, m_passkey, m_qrPanel};
  QWidget* before = nullptr;
  QWidget* next = nullptr;
  bool past = false;
  // Finds the nearest existing neighbours. For m_passkey with no keyring or biometric row made,
  // `before` is m_submit and `next` is m_qrPanel; for m_faster they are m_password and, without a
  // rate limit row, m_submit.
  for (QWidget* w : order) {
    if (w == row) {
      past = true;
    } else if (w && !past) {
      before = w;
    } else if (w && past && !next) {
      next = w;
    }
  }
  // The index is looked up each time because earlier rows shift it. With identifier, password and
  // submit at 0, 1 and 2, m_faster goes in at 2 and the submit button moves to 3.
  m_panel->insertWidget(before ? m_panel->indexOf(before) + 1 : 0, row);
  // A widget joins the Tab order at its end: it goes in after the last
  // control before the row (or the QR panel) below it.
  if (!next) return;
  // Walks backwards from the row below, skipping widgets that take no focus, such as labels. The
  // focus chain is a ring, so coming round to `next` means that no control was found and the order
  // is left alone.
  QWidget* after = next->previousInFocusChain();
  while (after != next && after->focusPolicy() == Qt::NoFocus) after = after->previousInFocusChain();
  if (after != next) QWidget::setTabOrder(after, row);
}

void LoginScreen::applyPasswordVisibility() {
  m_password->setRevealed(m_controller->isPasswordVisible());
}

void LoginScreen::submit() {
  // Return in the password field arrives here without passing the button, so a disabled button
  // alone would not stop a second attempt; the controller is asked each time.
  if (!m_controller->canSubmit()) return;
  fireAndForget(m_controller->login(), QStringLiteral("login.submit"));
}

void LoginScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Reads the colour at each paint instead of storing it, so the update() on a theme change is
  // enough to repaint the page in the new one.
  p.fillRect(rect(), hv(this).bg);
}
