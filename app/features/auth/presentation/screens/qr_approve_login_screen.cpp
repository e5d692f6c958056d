/*
 * Shows a scanned QR sign-in request and lets the user approve it with the app's current session
 * or after signing in. The constructor gives the controller a set of ports for navigation, the
 * confirmation prompt, the browser sign-in and opening links, so the controller acts through
 * callbacks instead of on the widget. Buttons call the controller, and its changed signal leads
 * back to render(), which throws the content away and builds it again from the controller's phase
 * and flags. The widget keeps no state of the request itself.
 */
#include "features/auth/presentation/screens/qr_approve_login_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/qr_approval_prompt.h"
#include "core/shared/widgets/qr_code_image.h"
#include "features/auth/presentation/controller/qr_approve_login_controller.h"
#include "features/auth/presentation/social_login_controller.h"
#include "features/auth/presentation/widgets/auth_page.h"
#include "l10n/keys/comm.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kQrApproveMaxWidth = 480;

// True once the browser is on its way; false when the screen went first.
QCoro::Task<bool> qrApproveBrowserSignIn(QPointer<SocialLoginController> social, QString provider,
                                         std::function<void(bool)> busy) {
  if (!social) co_return false;
  co_return co_await social->start(std::move(provider), std::move(busy));
}

// Awaits a task and drops its value, so that a push that yields a QVariant can be handed to
// fireAndForget() as a plain task. The task is moved into this coroutine, which keeps it alive
// until it ends.
QCoro::Task<> qrApproveDiscard(QCoro::Task<QVariant> task) { co_await std::move(task); }

// The chooser and its panels are centred.
QLabel* qrApproveText(const QString& text, const char* name, const QFont& font, const QColor& color, QWidget* parent) {
  return AuthPage::text(text, name, font, color, parent, Qt::AlignCenter);
}

QLabel* qrApproveIcon(const QPixmap& pixmap, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setPixmap(pixmap);
  icon->setAlignment(Qt::AlignCenter);
  return icon;
}

// A circle with a mark inside: the tick of success, the cross of failure, the
// broken link of a bad request.
QPixmap qrApproveMark(int size, const QColor& color, HalvixGlyph glyph, qreal dpr) {
  // The pixmap is sized in device pixels but painted in logical ones: size 72 at a ratio of 2
  // gives 144 x 144 pixels, while the painter still counts from 0 to 72. Without the ratio set on
  // the pixmap the circle would fill just a quarter of it.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor soft = color;
  soft.setAlphaF(0.16);
  p.setBrush(soft);
  p.drawEllipse(QRectF(0, 0, size, size));
  // The glyph takes half the circle and is centred: for size 72 it is 36 wide and starts at 18.
  const int inner = size / 2;
  p.drawPixmap((size - inner) / 2, (size - inner) / 2, HalvixGlyphs::pixmap(glyph, inner, color, dpr));
  return pm;
}
}  // namespace

// A route without an input still gets a screen: the missing value turns into an empty sid, and
// render() then asks hasSid() what to show.
void QrApproveLoginScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("QrApproveLoginScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    return new QrApproveLoginScreen(target.input.value_or(QVariant()).toString());
  });
}

QrApproveLoginScreen::QrApproveLoginScreen(QString sid, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qr-approve-login-screen"));
  // The ports may be called from coroutines that resume after the screen is gone, so they hold a
  // guarded pointer; isShown, close and replaceRoute test it before they look up the route or
  // navigator.
  QPointer<QrApproveLoginScreen> self(this);
  QrApproveLoginPorts ports;
  ports.isShown = [self] { return self && Route::of(self) != nullptr; };
  ports.close = [self] {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    // With nothing beneath this route to return to, close does nothing, so the navigator is not
    // left without a page.
    if (nav && nav->canPop()) nav->pop();
  };
  ports.replaceRoute = [self](const QString& route) {
    if (Navigator* nav = self ? Navigator::of(self) : nullptr)
      fireAndForget(qrApproveDiscard(nav->pushReplacement(route)), QStringLiteral("qr_approve.route"));
  };
  ports.confirm = [self](std::optional<QString> name) { return QrApprovalPrompt::ask(self.data(), std::move(name)); };
  // The browser sign-in and its session poll live as long as the screen.
  QPointer<SocialLoginController> social(new SocialLoginController(this));
  ports.startBrowserSignIn = [social](QString provider, std::function<void(bool)> busy) {
    return qrApproveBrowserSignIn(social, std::move(provider), std::move(busy));
  };
  ports.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  m_controller = new QrApproveLoginController(std::move(sid), std::move(ports), this);

  const auto frame = AuthPage::build(this, AppLocalizations::of(this).text(tx::commAuthQrApproveScreenTitle), kQrApproveMaxWidth);
  frame.bar->setObjectName(QStringLiteral("qr-approve-app-bar"));
  m_content = frame.content;

  connect(m_controller, &QrApproveLoginController::changed, this, [this] { render(); });
  // The app bar lies outside m_content and is not rebuilt by render(), so a change of language has
  // to set its title separately.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this, bar = frame.bar] {
    AuthPage::retitle(bar, AppLocalizations::of(this).text(tx::commAuthQrApproveScreenTitle));
    render();
  });
  // update() repaints the background, which paintEvent() fills itself; render() is needed too
  // because colours and fonts are fixed in the labels and pixmaps when they are made.
  HalvixContext::onThemeChanged(this, [this] {
    update();
    render();
  });
  render();
  // Once the screen stands in its route, so that the answer finds it shown.
  QTimer::singleShot(0, this, [this] {
    if (m_controller->hasSid()) fireAndForget(m_controller->loadIdentity(), QStringLiteral("qr_approve.identity"));
  });
}

// The order of the checks matters: a missing sid wins over any phase, then come the result and the
// working phase, each returning early. What remains is the chooser.
void QrApproveLoginScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const auto& type = HalvixContext::textTheme();
  const qreal dpr = devicePixelRatioF();
  // A small screen: rebuilt whole on every change.
  qDeleteAll(m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  // The old layout has to go before a new one is made, since a QWidget that still has a layout
  // refuses a second. Only direct children are deleted above, because each takes its own
  // descendants with it; listing those as well would delete them twice.
  delete m_content->layout();
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // Button callbacks capture this pointer and not the widgets around them: the controller is a
  // child of the screen and outlasts each rebuild, while the widgets do not.
  auto* ctl = m_controller;

  // Lays out the closing panels, for an incomplete link and for a result. It captures the locals
  // by reference, so it may be used only within this call; the button's own callback copies the
  // controller pointer because it runs later.
  const auto messagePanel = [&](const QPixmap& icon, const QString& title, const QString& body, const QString& button,
                                const char* buttonName) {
    column->addStretch(1);
    column->addWidget(qrApproveIcon(icon, m_content));
    column->addWidget(qrApproveText(title, "qr-approve-panel-title", type.titleLarge.font(), c.text, m_content));
    column->addWidget(qrApproveText(body, "qr-approve-panel-body", type.bodyMedium.font(), c.textMuted, m_content));
    auto* action = new HalvixButton(button, [ctl] { ctl->close(); }, HalvixButtonVariant::primary, HalvixButtonSize::md,
                                    m_content);
    action->setObjectName(QString::fromLatin1(buttonName));
    action->setFullWidth(true);
    column->addWidget(action);
    column->addStretch(1);
  };

  if (!ctl->hasSid()) {
    messagePanel(qrApproveMark(72, c.alert, HalvixGlyph::close, dpr), t.text(tx::commAuthQrLinkIncomplete),
                 t.text(tx::commAuthQrLinkIncompleteBody), t.text(tx::commAuthClose), "qr-approve-close");
    return;
  }
  if (ctl->phase() == QrApproveLoginController::Phase::result) {
    const bool ok = ctl->resultOk();
    messagePanel(qrApproveMark(72, ok ? c.success : c.alert, ok ? HalvixGlyph::check : HalvixGlyph::close, dpr),
                 ok ? t.text(tx::commAuthQrApproved) : t.text(tx::commAuthQrNotApproved),
                 QrApproveLoginController::resultMessage(t, ctl->result()), t.text(tx::commAuthDone), "qr-approve-done");
    return;
  }
  // While the approval runs there are no buttons at all, so nothing on this panel can start a
  // second one.
  if (ctl->phase() == QrApproveLoginController::Phase::working) {
    column->addStretch(1);
    column->addWidget(new HalvixSpinner(32, m_content), 0, Qt::AlignHCenter);
    column->addWidget(qrApproveText(t.text(tx::commAuthApproving), "qr-approve-working", type.bodyMedium.font(), c.textMuted, m_content));
    column->addStretch(1);
    return;
  }

  const bool busy = ctl->isBusy();
  column->addWidget(qrApproveIcon(QrCodeImage::glyph(64, c.primary, dpr), m_content));
  column->addWidget(qrApproveText(t.text(tx::commAuthQrSignInOtherDevice), "qr-approve-title", type.headlineSmall.font(), c.text, m_content));
  column->addWidget(qrApproveText(t.text(tx::commAuthQrScannedBody), "qr-approve-body", type.bodyMedium.font(), c.textMuted, m_content));
  column->addWidget(qrApproveText(t.text(tx::commAuthQrRequestExpires, ctl->shortSid()), "qr-approve-request", type.bodySmall.font(),
                                  c.textMuted, m_content));
  column->addSpacing(8);
  // Makes a full-width button of the chooser, disabled while the controller is busy. It returns
  // the button so that the caller can tighten that state, as the two browser sign-ins do below.
  const auto button = [&](const QString& label, std::function<void()> run, HalvixButtonVariant variant, const char* name) {
    auto* b = new HalvixButton(label, std::move(run), variant, HalvixButtonSize::md, m_content);
    b->setObjectName(QString::fromLatin1(name));
    b->setFullWidth(true);
    b->setEnabled(!busy);
    column->addWidget(b);
    return b;
  };
  // Approving with the current session is offered only to a signed-in user. The divider belongs to
  // this block, because without that first choice there is nothing for its "or" to separate.
  if (ctl->isSignedIn()) {
    const auto name = ctl->displayName();
    button(name ? t.text(tx::commAuthQrApproveAs, *name) : t.text(tx::commAuthQrUseThisApp),
           [ctl] { fireAndForget(ctl->approveWithThisApp(), QStringLiteral("qr_approve.approve")); },
           HalvixButtonVariant::primary, "qr-approve-this-app");
    auto* divider = new QWidget(m_content);
    divider->setObjectName(QStringLiteral("qr-approve-divider"));
    auto* line = new QHBoxLayout(divider);
    line->setContentsMargins(0, 4, 0, 4);
    // Makes a new line on each call, since one widget cannot stand in two places of a layout. A
    // plain QFrame line is drawn in the palette's WindowText colour, hence the palette.
    const auto rule = [&] {
      auto* f = new QFrame(divider);
      f->setFrameShape(QFrame::HLine);
      QPalette pal = f->palette();
      pal.setColor(QPalette::WindowText, c.border);
      f->setPalette(pal);
      return f;
    };
    line->addWidget(rule(), 1);
    line->addWidget(qrApproveText(t.text(tx::commAuthQrOrSignInAs), "qr-approve-or", type.bodySmall.font(), c.textMuted, divider));
    line->addWidget(rule(), 1);
    column->addWidget(divider);
  }
  auto* google = button(t.text(tx::commAuthContinueWithGoogle), [ctl] {
    fireAndForget(ctl->signInThenApprove(QStringLiteral("google")), QStringLiteral("qr_approve.google"));
  }, HalvixButtonVariant::secondary, "qr-approve-google");
  auto* microsoft = button(t.text(tx::commAuthContinueWithMicrosoft), [ctl] {
    fireAndForget(ctl->signInThenApprove(QStringLiteral("microsoft")), QStringLiteral("qr_approve.microsoft"));
  }, HalvixButtonVariant::secondary, "qr-approve-microsoft");
  // setEnabled() replaces the state the helper set, so the busy test must be repeated: busy with a
  // usable browser sign-in still has to give a disabled button.
  google->setEnabled(!busy && ctl->canSignInWithBrowser());
  microsoft->setEnabled(!busy && ctl->canSignInWithBrowser());
  button(t.text(tx::commAuthSignInWithEmail), [ctl] { ctl->emailThenApprove(); }, HalvixButtonVariant::secondary,
         "qr-approve-email");
  // Made without the helper because it is small, centred and not full width; it therefore needs
  // its own busy test.
  auto* browser = new HalvixButton(t.text(tx::commAuthQrOpenInBrowser), [ctl] { ctl->openInBrowser(); },
                                   HalvixButtonVariant::ghost, HalvixButtonSize::sm, m_content);
  browser->setObjectName(QStringLiteral("qr-approve-browser"));
  browser->setEnabled(!busy);
  column->addWidget(browser, 0, Qt::AlignHCenter);
  // Unlike the working phase, being busy leaves the choices in view, disabled, with a small
  // spinner below them.
  if (busy) column->addWidget(new HalvixSpinner(20, m_content), 0, Qt::AlignHCenter);
  column->addStretch(1);
}

void QrApproveLoginScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}
