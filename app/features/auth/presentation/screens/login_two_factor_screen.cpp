/*
 * Draws the code-entry step of a sign-in and passes what the user does to a controller that owns
 * the state. The constructor creates the controller before it calls build(), because the method
 * chips come from the controller's list. build() makes the widgets with their fixed texts, and
 * render() sets fonts, colours, visibility and enabled states. A language change therefore runs
 * build() again, while a theme or controller change needs just render(). build() ends by calling
 * render(), so fresh widgets are styled at once. The controller reaches the screen and its
 * navigator through ports that first check that the screen still exists.
 */
#include "features/auth/presentation/screens/login_two_factor_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "features/auth/presentation/controller/login_two_factor_controller.h"
#include "features/auth/presentation/widgets/auth_page.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantMap>

namespace {
constexpr int kTwoFactorMaxWidth = 460;

// The empty text, font and colour are fillers: build() or render() sets the text, and render()
// sets font and colour from the current theme. A label added here without a matching pair of lines
// in render() keeps the fillers.
QLabel* twoFactorLabel(const char* name, QWidget* parent, Qt::Alignment align = Qt::AlignLeading) {
  return AuthPage::text(QString(), name, QFont(), QColor(), parent, align);
}

// A shield with a tick: the verified-user sign.
QPixmap twoFactorShield(int size, const QColor& color, qreal dpr) {
  // The bitmap is allocated in device pixels but drawn in logical ones: size 56 at a ratio of 2
  // gives 112 x 112 pixels, while the painter still works in 0 to 56. Without the ratio set before
  // the painter opens, the shape would fill just a quarter of the bitmap.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QPainterPath shield;
  // Points are fractions of the size, so the outline scales: at 56 it starts at (28, 4.48) and its
  // lower tip is at (28, 52.64). The left curve mirrors the right one, 0.86 against 0.14 and 0.7
  // against 0.3, and an edit to one side needs the same edit on the other.
  shield.moveTo(s * 0.5, s * 0.08);
  shield.lineTo(s * 0.86, s * 0.22);
  shield.cubicTo(s * 0.86, s * 0.62, s * 0.7, s * 0.82, s * 0.5, s * 0.94);
  shield.cubicTo(s * 0.3, s * 0.82, s * 0.14, s * 0.62, s * 0.14, s * 0.22);
  shield.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(shield);
  p.setPen(QPen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath tick;
  tick.moveTo(s * 0.33, s * 0.5);
  tick.lineTo(s * 0.46, s * 0.63);
  tick.lineTo(s * 0.68, s * 0.38);
  p.drawPath(tick);
  return pm;
}
}  // namespace

void LoginTwoFactorScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("LoginTwoFactorScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    const QVariantMap args = route.arguments().toMap();
    // A missing key yields an invalid QVariant, which is null and becomes nullopt, so the
    // controller can tell "no primary method" from an empty name. A missing challengeId or methods
    // entry simply turns into an empty string or list.
    const QVariant primary = args.value(QStringLiteral("primaryMethod"));
    return new LoginTwoFactorScreen(args.value(QStringLiteral("challengeId")).toString(),
                                    args.value(QStringLiteral("methods")).toStringList(),
                                    primary.isNull() ? std::nullopt : std::optional<QString>(primary.toString()));
  });
}

LoginTwoFactorScreen::LoginTwoFactorScreen(QString challengeId, QStringList methods,
                                           std::optional<QString> primaryMethod, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("login-two-factor-screen"));
  QPointer<LoginTwoFactorScreen> self(this);
  LoginTwoFactorPorts ports;
  // The ports hold a QPointer and not "this", because the controller may ask after an await, when
  // the screen can be gone or no longer sit in a route. Both cases answer false.
  ports.isShown = [self] { return self && Route::of(self) != nullptr; };
  // The result travels as the route's return value to whoever pushed this screen. With the screen
  // or its navigator gone, nothing is popped.
  ports.pop = [self](bool result) {
    if (Navigator* nav = self ? Navigator::of(self) : nullptr) nav->pop(QVariant(result));
  };
  m_controller = new LoginTwoFactorController(std::move(challengeId), std::move(methods), std::move(primaryMethod),
                                              std::move(ports), this);

  const auto frame = AuthPage::build(this, AppLocalizations::of(this).text(tx::commAuthTwoStepVerification), kTwoFactorMaxWidth);
  frame.bar->setObjectName(QStringLiteral("two-factor-app-bar"));
  m_content = frame.content;

  build();
  connect(m_controller, &LoginTwoFactorController::changed, this, [this] { render(); });
  // build() replaces the contents of m_content and leaves the app bar alone, so the bar's title
  // has to be renewed separately.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this, bar = frame.bar] {
    AuthPage::retitle(bar, AppLocalizations::of(this).text(tx::commAuthTwoStepVerification));
    build();
  });
  HalvixContext::onThemeChanged(this, [this] {
    // render() restyles the child widgets; the background is painted by this widget itself and
    // needs its own repaint.
    update();
    render();
  });
}

LoginTwoFactorScreen::~LoginTwoFactorScreen() = default;

void LoginTwoFactorScreen::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Direct children are enough, since each deletes its own descendants. A recursive search would
  // also list those descendants, and they would be deleted twice.
  qDeleteAll(m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  // A widget holds one layout at a time, so the old one must go before the new column can be
  // installed. On the first build there may be none, and deleting null does nothing.
  delete m_content->layout();
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  m_icon = new QLabel(m_content);
  m_icon->setFixedSize(56, 56);
  column->addWidget(m_icon, 0, Qt::AlignHCenter);
  m_title = twoFactorLabel("two-factor-title", m_content, Qt::AlignCenter);
  m_title->setText(t.text(tx::commAuthVerifyItsYou));
  column->addWidget(m_title);
  m_subtitle = twoFactorLabel("two-factor-subtitle", m_content, Qt::AlignCenter);
  m_subtitle->setText(t.text(tx::commAuthTwoStepEnabled));
  column->addWidget(m_subtitle);
  column->addSpacing(8);

  auto* body = new QWidget;
  auto* panel = new QVBoxLayout(body);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(12);
  m_verifyWith = twoFactorLabel("two-factor-verify-with", body);
  m_verifyWith->setText(t.text(tx::commAuthVerifyWith));
  panel->addWidget(m_verifyWith);
  m_chips = new QWidget(body);
  m_chips->setObjectName(QStringLiteral("two-factor-methods"));
  auto* chipRow = new QHBoxLayout(m_chips);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(8);
  for (const QString& method : m_controller->offeredMethods()) {
    auto* chip = new HalvixChip(LoginTwoFactorController::label(t, method), HalvixTone::primary, false,
                                [this, method] { m_controller->chooseMethod(method); }, m_chips);
    // render() reads the method back out of this name, so the prefix must stay the same in both
    // places.
    chip->setObjectName(QStringLiteral("two-factor-method-") + method);
    chipRow->addWidget(chip);
  }
  chipRow->addStretch(1);
  panel->addWidget(m_chips);
  m_hint = twoFactorLabel("two-factor-hint", body);
  panel->addWidget(m_hint);

  HalvixTextFieldOptions codeOptions;
  codeOptions.label = t.text(tx::commAuthVerificationCode);
  codeOptions.hint = QStringLiteral("123456");
  codeOptions.prefixIcon = QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/lock.svg"), 40, Qt::black));
  codeOptions.keyboardType = Qt::ImhDigitsOnly;
  codeOptions.autofillHints = {QStringLiteral("oneTimeCode")};
  codeOptions.autocorrect = false;
  m_code = new HalvixTextField(codeOptions, body);
  m_code->setObjectName(QStringLiteral("two-factor-code"));
  m_code->setOnChanged([this](const QString& text) { m_controller->setCode(text); });
  // Enter starts the same task as the Verify button. If the editor is not a QLineEdit the cast
  // gives null and the field works without the shortcut.
  if (auto* line = qobject_cast<QLineEdit*>(m_code->editor())) {
    connect(line, &QLineEdit::returnPressed, this,
            [this] { fireAndForget(m_controller->verify(), QStringLiteral("two_factor.verify")); });
  }
  panel->addWidget(m_code);

  m_rateLimit = std::make_unique<RateLimitBanner>(body, QStringLiteral("two-factor"));
  panel->addWidget(m_rateLimit->slot());

  m_verify = new HalvixButton(t.text(tx::commAuthVerify), [this] {
    fireAndForget(m_controller->verify(), QStringLiteral("two_factor.verify"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, body);
  m_verify->setObjectName(QStringLiteral("two-factor-verify"));
  m_verify->setFullWidth(true);
  panel->addWidget(m_verify);

  auto* surface = new HvSurface(body, m_content);
  surface->setObjectName(QStringLiteral("two-factor-panel"));
  column->addWidget(surface);

  m_cancel = new HalvixButton(t.text(tx::commonCancel), [this] { m_controller->cancel(); }, HalvixButtonVariant::ghost,
                              HalvixButtonSize::sm, m_content);
  m_cancel->setObjectName(QStringLiteral("two-factor-cancel"));
  column->addWidget(m_cancel, 0, Qt::AlignHCenter);
  column->addStretch(1);
  render();
}

void LoginTwoFactorScreen::render() {
  // m_verify stays null until the first build() has made it, and the lines below use the built
  // widgets without further checks.
  if (!m_verify) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const auto& type = HalvixContext::textTheme();
  const bool busy = m_controller->isBusy();
  const int remaining = m_controller->rateLimitRemaining();

  m_icon->setPixmap(twoFactorShield(56, c.primary, devicePixelRatioF()));
  m_title->setFont(type.headlineSmall.font());
  AuthPage::setColor(m_title, c.text);
  m_subtitle->setFont(type.bodyMedium.font());
  AuthPage::setColor(m_subtitle, c.textMuted);

  const bool choice = m_controller->showsChoice();
  m_verifyWith->setVisible(choice);
  m_verifyWith->setFont(type.labelLarge.font());
  AuthPage::setColor(m_verifyWith, c.text);
  m_chips->setVisible(choice);
  for (auto* chip : m_chips->findChildren<HalvixChip*>()) {
    // Cuts the prefix off the object name: "two-factor-method-abc" gives "abc", which is then
    // compared with the controller's current method.
    const QString method = chip->objectName().mid(QStringLiteral("two-factor-method-").size());
    chip->setSelected(method == m_controller->method());
    chip->setEnabled(!busy);
  }
  m_hint->setText(LoginTwoFactorController::hint(t, m_controller->method()));
  m_hint->setFont(type.bodyMedium.font());
  AuthPage::setColor(m_hint, c.textMuted);
  m_code->setErrorText(m_controller->error());
  m_code->setEnabled(!busy);

  m_rateLimit->show(remaining);
  // With 30 seconds remaining the button shows the countdown text with 30 and is off; at 0 it
  // shows the normal label again and is on unless a check is running.
  m_verify->setLabel(remaining > 0 ? t.text(tx::commAuthTryAgainInSeconds, remaining) : t.text(tx::commAuthVerify));
  m_verify->setLoading(busy);
  m_verify->setEnabled(!busy && remaining == 0);
  m_cancel->setEnabled(!busy);
}

void LoginTwoFactorScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}
