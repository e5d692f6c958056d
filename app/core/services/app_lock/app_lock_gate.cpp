#include "core/services/app_lock/app_lock_gate.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/app_lock/app_lock.h"
#include "core/services/app_lock/locked_call_surface.h"
#include "core/services/session/secure_credentials.h"
#include "core/shared/navigation/app_layer.h"
#include "core/shared/services/auth/account_store.h"
#include "l10n/keys/app.h"
#include "l10n/keys/common.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kLockContentMaxWidth = 380;

QPixmap lockPixmap(int size, const QColor& color, qreal dpr) {
  return HalvixGlyphs::svg(QStringLiteral("assets/icons/lock.svg"), size, color, dpr);
}

void paintBackground(QWidget* widget) {
  QPainter painter(widget);
  painter.fillRect(widget->rect(), hv(widget).bg);
}

}  // namespace

// ---- the lock screen's controller ----

QString AppLockScreenController::subtitle(const AppLocalizations& t) const {
  if (m_biometricAvailable) return QStringLiteral("Use Face ID or your device passcode to continue.");
  if (m_username && !m_username->isEmpty()) return t.text(tx::appLockEnterPasswordFor, *m_username);
  if (m_loading) return t.text(tx::appLockConfirmItsYou);
  return t.text(tx::appLockUnknownAccount);
}

bool AppLockScreenController::passwordBlockShown() const {
  const bool nameKnown = m_username && !m_username->isEmpty();
  return (!m_biometricAvailable || m_showPasswordField) && (m_loading || m_biometricAvailable || nameKnown);
}

QCoro::Task<> AppLockScreenController::init() {
  QPointer<AppLockScreenController> self(this);
  const bool biometric = co_await SecureCredentials::isBiometricAvailable();
  const std::optional<QString> name = co_await AppLock::instance().currentUsername();
  if (!self) co_return;
  m_biometricAvailable = biometric;
  m_username = name;
  m_loading = false;
  Q_EMIT changed();
  if (biometric)
    QTimer::singleShot(0, this, [this] { fireAndForget(doBiometric(), QStringLiteral("app_lock.biometric")); });
}

QCoro::Task<> AppLockScreenController::doPassword() {
  if (m_busy) co_return;
  QPointer<AppLockScreenController> self(this);
  m_busy = true;
  m_error.reset();
  m_confirmSignOut = false;
  Q_EMIT changed();
  const std::optional<QString> error = co_await AppLock::instance().unlockWithPassword(m_password);
  if (!self) co_return;
  m_busy = false;
  m_error = error;
  Q_EMIT changed();
}

QCoro::Task<> AppLockScreenController::doBiometric() {
  if (m_busy) co_return;
  QPointer<AppLockScreenController> self(this);
  m_busy = true;
  Q_EMIT changed();
  (void)co_await AppLock::instance().tryBiometricUnlock();
  if (!self) co_return;
  m_busy = false;
  Q_EMIT changed();
}

QCoro::Task<> AppLockScreenController::signOut() {
  if (m_busy) co_return;
  if (!m_confirmSignOut) {
    m_confirmSignOut = true;
    Q_EMIT changed();
    co_return;
  }
  QPointer<AppLockScreenController> self(this);
  m_busy = true;
  Q_EMIT changed();
  const std::optional<QString> failed = co_await AppLock::instance().signOutFromLock();
  if (!self) co_return;
  m_busy = false;
  m_confirmSignOut = false;
  m_error = failed;
  Q_EMIT changed();
}

void AppLockScreenController::toggleObscureText() {
  m_obscureText = !m_obscureText;
  Q_EMIT changed();
}

void AppLockScreenController::toggleShowPasswordField() {
  if (m_busy) return;
  m_showPasswordField = !m_showPasswordField;
  Q_EMIT changed();
}

// ---- the lock screen ----

AppLockScreen::AppLockScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("app-lock-screen"));
  m_controller = new AppLockScreenController(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("app-lock-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(28, 24, 28, 24);
  m_content = new QWidget(page);
  m_content->setMaximumWidth(kLockContentMaxWidth);
  auto* column = new QVBoxLayout;
  column->addStretch(1);
  column->addWidget(m_content);
  column->addStretch(1);
  row->addStretch(1);
  row->addLayout(column, 100);
  row->addStretch(1);
  scroll->setWidget(page);
  outer->addWidget(scroll);

  build();
  connect(m_controller, &AppLockScreenController::changed, this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { build(); });
  HalvixContext::onThemeChanged(this, [this] {
    update();
    render();
  });
  QPointer<AppLockScreen> self(this);
  connect(m_controller, &AppLockScreenController::changed, this, [this] {
    // The field takes the focus by itself where no biometric prompt opens.
    if (!m_controller->loading() && !m_controller->biometricAvailable() && m_password && m_password->isVisible() &&
        !m_password->editor()->hasFocus() && !m_controller->busy())
      m_password->editor()->setFocus();
  });
  fireAndForget(m_controller->init(), QStringLiteral("app_lock.init"));
}

void AppLockScreen::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  qDeleteAll(m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  delete m_content->layout();
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  m_icon = new QLabel(m_content);
  m_icon->setObjectName(QStringLiteral("app-lock-icon"));
  column->addWidget(m_icon, 0, Qt::AlignHCenter);
  m_title = new QLabel(t.text(tx::appLockTitle), m_content);
  m_title->setObjectName(QStringLiteral("app-lock-title"));
  m_title->setTextFormat(Qt::PlainText);
  m_title->setAlignment(Qt::AlignCenter);
  m_title->setWordWrap(true);
  column->addWidget(m_title);
  m_subtitle = new QLabel(m_content);
  m_subtitle->setObjectName(QStringLiteral("app-lock-subtitle"));
  m_subtitle->setTextFormat(Qt::PlainText);
  m_subtitle->setAlignment(Qt::AlignCenter);
  m_subtitle->setWordWrap(true);
  column->addWidget(m_subtitle);
  column->addSpacing(8);

  m_biometric = new HalvixButton(t.text(tx::appLockUnlockBiometric),
                                 [this] { fireAndForget(m_controller->doBiometric(), QStringLiteral("app_lock.biometric")); },
                                 HalvixButtonVariant::primary, HalvixButtonSize::md, m_content);
  m_biometric->setObjectName(QStringLiteral("app-lock-biometric"));
  m_biometric->setFullWidth(true);
  column->addWidget(m_biometric);
  m_usePassword = new HalvixButton(QString(), [this] { m_controller->toggleShowPasswordField(); },
                                   HalvixButtonVariant::ghost, HalvixButtonSize::md, m_content);
  m_usePassword->setObjectName(QStringLiteral("app-lock-use-password"));
  column->addWidget(m_usePassword, 0, Qt::AlignHCenter);

  HalvixTextFieldOptions options;
  options.label = t.text(tx::appLockAccountPassword);
  options.prefixIcon = QIcon(lockPixmap(40, Qt::black, 1.0));
  options.obscure = true;
  options.autofillHints = {QStringLiteral("password")};
  options.keyboardType = Qt::ImhHiddenText;
  m_password = new HalvixTextField(options, m_content);
  m_password->setObjectName(QStringLiteral("app-lock-password"));
  m_password->setText(m_controller->password());
  m_password->setOnChanged([this](const QString& text) { m_controller->setPassword(text); });
  m_eye = new QToolButton;
  m_eye->setObjectName(QStringLiteral("app-lock-password-visibility"));
  m_eye->setAutoRaise(true);
  m_eye->setCursor(Qt::PointingHandCursor);
  connect(m_eye, &QToolButton::clicked, this, [this] { m_controller->toggleObscureText(); });
  m_password->setSuffix(m_eye);
  if (auto* line = qobject_cast<QLineEdit*>(m_password->editor())) {
    connect(line, &QLineEdit::returnPressed, this,
            [this] { fireAndForget(m_controller->doPassword(), QStringLiteral("app_lock.password")); });
  }
  column->addWidget(m_password);
  m_unlock = new HalvixButton(t.text(tx::appLockUnlock),
                              [this] { fireAndForget(m_controller->doPassword(), QStringLiteral("app_lock.password")); },
                              HalvixButtonVariant::primary, HalvixButtonSize::md, m_content);
  m_unlock->setObjectName(QStringLiteral("app-lock-unlock"));
  m_unlock->setFullWidth(true);
  column->addWidget(m_unlock);

  m_error = new QLabel(m_content);
  m_error->setObjectName(QStringLiteral("app-lock-error"));
  m_error->setTextFormat(Qt::PlainText);
  m_error->setAlignment(Qt::AlignCenter);
  m_error->setWordWrap(true);
  column->addWidget(m_error);

  m_signOut = new HalvixButton(QString(), [this] { fireAndForget(m_controller->signOut(), QStringLiteral("app_lock.sign_out")); },
                               HalvixButtonVariant::ghost, HalvixButtonSize::md, m_content);
  m_signOut->setObjectName(QStringLiteral("app-lock-sign-out"));
  column->addWidget(m_signOut, 0, Qt::AlignHCenter);
  render();
}

void AppLockScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const auto& type = HalvixContext::textTheme();
  const AppLockScreenController& s = *m_controller;

  m_icon->setPixmap(lockPixmap(56, c.primary, devicePixelRatioF()));
  QPalette titlePalette = m_title->palette();
  titlePalette.setColor(QPalette::WindowText, c.text);
  m_title->setPalette(titlePalette);
  m_title->setFont(type.titleLarge.font());
  QPalette subPalette = m_subtitle->palette();
  subPalette.setColor(QPalette::WindowText, c.textMuted);
  m_subtitle->setPalette(subPalette);
  m_subtitle->setFont(type.bodyMedium.font());
  m_subtitle->setText(s.subtitle(t));

  m_biometric->setVisible(s.biometricAvailable());
  m_biometric->setLoading(s.busy());
  m_usePassword->setVisible(s.biometricAvailable());
  m_usePassword->setLabel(s.showPasswordField() ? QStringLiteral("Hide account password")
                                                : QStringLiteral("Use account password instead"));
  m_usePassword->setEnabled(!s.busy());

  const bool block = s.passwordBlockShown();
  m_password->setVisible(block);
  m_unlock->setVisible(block);
  m_unlock->setLoading(s.busy());
  m_password->setEnabled(!s.busy());
  m_password->setRevealed(!s.obscureText());
  m_eye->setText(s.obscureText() ? t.text(tx::commonShow) : t.text(tx::commonHide));
  m_eye->setToolTip(s.obscureText() ? t.text(tx::commonShowPassword) : t.text(tx::commonHidePassword));

  m_error->setVisible(s.error().has_value());
  m_error->setText(s.error().value_or(QString()));
  QPalette errorPalette = m_error->palette();
  errorPalette.setColor(QPalette::WindowText, c.alert);
  m_error->setPalette(errorPalette);

  m_signOut->setLabel(s.confirmSignOut() ? t.text(tx::appLockSignOutConfirm) : t.text(tx::appLockSignOut));
  m_signOut->setVariant(s.confirmSignOut() ? HalvixButtonVariant::danger : HalvixButtonVariant::ghost);
  m_signOut->setEnabled(!s.busy());
}

void AppLockScreen::paintEvent(QPaintEvent*) { paintBackground(this); }

// ---- the privacy cover ----

AppPrivacyCover::AppPrivacyCover(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("app-privacy-cover"));
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void AppPrivacyCover::paintEvent(QPaintEvent*) {
  paintBackground(this);
  QPainter painter(this);
  QColor color = hv(this).primary;
  color.setAlphaF(0.6);
  const QPixmap lock = lockPixmap(48, color, devicePixelRatioF());
  const QSize size = lock.size() / lock.devicePixelRatio();
  painter.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), lock);
}

// ---- the gate ----

AppLockGate::AppLockGate(AppLayer* layer) : QObject(layer), m_layer(layer) {
  setObjectName(QStringLiteral("app-lock-gate-controller"));
  AppLock& lock = AppLock::instance();
  lock.setGate(this);
  // The cover is up from the first moment (render() below): nothing of the
  // app shows before the start-up decision.
  layer->installEventFilter(this);
  for (ValueNotifier<bool>* state : {&lock.coldStartPending(), &lock.locked(), &lock.obscured(), &lock.callOverLock()})
    connect(state, &ChangeNotifier::changed, this, [this] { render(); });
  // Another account became the live one behind the lock: its own lock screen
  // asks for its own password.
  connect(&AccountStore::activeChanged(), &ChangeNotifier::changed, this, [this] {
    if (m_lockScreen) delete m_lockScreen.data();
    render();
  });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
    switch (state) {
      case Qt::ApplicationSuspended:
      case Qt::ApplicationHidden:
        AppLock::instance().markBackgrounded();
        break;
      case Qt::ApplicationActive:
        fireAndForget(AppLock::instance().onResume(), QStringLiteral("app_lock.resume"));
        break;
      case Qt::ApplicationInactive:
        break;
    }
  });
  QTimer::singleShot(0, this, [] { fireAndForget(AppLock::instance().lockOnColdStart(), QStringLiteral("app_lock.cold_start")); });
  m_coldStartTimer = Clock::instance().startTimer(AppLock::coldStartLimit, false, this,
                                                  [] { AppLock::instance().onColdStartTimeout(); });
  render();
}

AppLockGate* AppLockGate::attach() {
  AppLayer* layer = AppLayer::named(QStringLiteral("app-lock-gate"));
  return layer ? new AppLockGate(layer) : nullptr;
}

bool AppLockGate::eventFilter(QObject* watched, QEvent* event) {
  // The type first: a layer being destroyed still sends events here, when its
  // guarded pointer no longer points at an AppLayer.
  if ((event->type() == QEvent::Resize && watched == m_layer) ||
      (event->type() == QEvent::LayoutRequest && watched == m_callSurface))
    QTimer::singleShot(0, this, [this] { place(); });
  return false;
}

void AppLockGate::render() {
  if (!m_layer) return;
  AppLock& lock = AppLock::instance();
  const bool locked = lock.locked().value();
  const bool covered = lock.coldStartPending().value() || locked || lock.obscured().value();
  if (QWidget* child = m_layer->child()) child->setVisible(!covered);
  QWidget* overlay = m_layer->overlay();
  if (locked && !m_lockScreen) m_lockScreen = new AppLockScreen(overlay);
  if (!locked && m_lockScreen) delete m_lockScreen.data();
  if (m_lockScreen) m_lockScreen->show();
  // Made when it goes up and gone when it comes down: after the start-up
  // decision most sessions never cover again.
  const bool cover = !locked && covered;
  if (cover && !m_cover) {
    m_cover = new AppPrivacyCover(overlay);
    m_cover->lower();
  }
  if (!cover && m_cover) delete m_cover.data();
  if (m_cover) m_cover->show();
  if (lock.callOverLock().value() && !m_callSurface) {
    m_callSurface = LockedCallSurface::build(overlay);
    // It grows and shrinks with the call: placed again each time.
    if (m_callSurface) m_callSurface->installEventFilter(this);
  }
  if (!lock.callOverLock().value() && m_callSurface) delete m_callSurface.data();
  if (m_callSurface) {
    m_callSurface->show();
    m_callSurface->raise();
  }
  place();
}

void AppLockGate::place() {
  if (!m_layer) return;
  const QRect area = m_layer->rect();
  if (m_cover) m_cover->setGeometry(area);
  if (m_lockScreen) m_lockScreen->setGeometry(area);
  // The call surface sits in the bottom-right corner at the size it asks for.
  if (m_callSurface) {
    const QSize size = m_callSurface->sizeHint().boundedTo(area.size());
    m_callSurface->setGeometry(area.width() - size.width(), area.height() - size.height(), size.width(), size.height());
  }
}
