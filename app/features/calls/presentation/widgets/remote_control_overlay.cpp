/*
 * Connects the remote-control service to the screen of the user being controlled. The controller
 * turns the service's changes into a consent question and a banner state, and reaches the dialog,
 * the frame and the messages only through its ports, which the widget fills in. Its answers go
 * back to the service, whose next change drives the banner through the changed signal. Work that
 * waits holds weak pointers and a request number, because the layer, the session or the request
 * may be another one by the time it resumes.
 */
#include "features/calls/presentation/widgets/remote_control_overlay.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/caller_name_cache.h"
#include "core/shared/navigation/app_layer.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/services/message_service.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/remote.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

namespace {

// The name the app knows for a user: the call's own label, else the callers' names.
QCoro::Task<std::optional<QString>> knownName(QString userId) {
  // With an empty id or nobody signed in, the lookup ends before the call manager or the name
  // cache is asked.
  if (userId.isEmpty() || !AccountSession::current().isSignedIn()) co_return std::nullopt;
  // A label of spaces counts as no label, so the search goes on to the cache.
  if (const auto label = CallManager::instance().labels().labelFor(userId); label && !label->trimmed().isEmpty())
    co_return label->trimmed();
  const QString cached = CallerNameCache::instance().nameFor(userId).trimmed();
  if (!cached.isEmpty()) co_return cached;
  co_return std::nullopt;
}

const QColor bannerRed(0xD3, 0x2F, 0x2F);

}  // namespace

// --- controller

RemoteControlOverlayController::RemoteControlOverlayController(QObject* parent) : QObject(parent) {}

// Clears what belonged to the earlier service, so a request on the new one can open its own
// dialog, then runs onChange at once, because the service may already hold a request or be
// controlled when it is bound.
void RemoteControlOverlayController::bind(RemoteControlService* service) {
  // The old watch goes first, or the earlier service would still drive this controller. On the
  // first call the handle is empty and this does nothing.
  QObject::disconnect(m_watch);
  m_service = service;
  m_dialogOpen = false;
  m_name.reset();
  if (m_service) m_watch = connect(m_service, &ChangeNotifier::changed, this, [this] { onChange(); });
  onChange();
}

QString RemoteControlOverlayController::peerLabel() const {
  if (m_name && !m_name->isEmpty()) return *m_name;
  if (m_service && m_service->peer() && !m_service->peer()->isEmpty()) return *m_service->peer();
  return QString();
}

QString RemoteControlOverlayController::bannerText() const {
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  const QString label = peerLabel();
  return label.isEmpty() ? t.text(tx::remoteControlBannerUnnamed) : t.text(tx::remoteControlBanner, label);
}

QString RemoteControlOverlayController::unavailableText() {
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  // The same test as the desktop's input injector makes before it refuses.
  const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                       !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
  // Either variable is enough: with XDG_SESSION_TYPE at "x11" and WAYLAND_DISPLAY at "wayland-0",
  // the Wayland text is chosen.
  return t.text(wayland ? tx::remoteControlUnavailableWayland : tx::remoteControlUnavailableHere);
}

bool RemoteControlOverlayController::showsBanner() const {
  return m_service && m_service->state() == RemoteControlState::beingControlled;
}

// Asks the service and changes nothing here: the banner goes when the service reports a state
// other than beingControlled.
void RemoteControlOverlayController::stop() {
  if (m_service) fireAndForget(m_service->stop(), QStringLiteral("call.remoteControl.stop"));
}

void RemoteControlOverlayController::onChange() {
  // The service may signal several times while one request waits. The flag is set here, before the
  // dialog exists, so those further signals open no second one; showConsentDialog clears it once
  // there is an answer.
  if (m_service && m_service->state() == RemoteControlState::incomingRequest && !m_dialogOpen) {
    m_dialogOpen = true;
    // A new request: a name found for an earlier one must not show.
    m_name.reset();
    // Ties a name lookup to its request: if the lookup of request 1 ends after request 2 arrived,
    // resolve finds 2 here and drops the name, which would belong to the wrong peer.
    const quint64 request = ++m_request;
    if (const auto peer = m_service->peer(); peer && !peer->isEmpty())
      fireAndForget(resolve(*peer, request), QStringLiteral("call.remoteControl.name"));
    // The opening runs later, when the controller may be gone, so the closure holds a weak pointer
    // and not this.
    const QPointer<RemoteControlOverlayController> self(this);
    auto open = [self] {
      if (self) fireAndForget(self->showConsentDialog(), QStringLiteral("call.remoteControl.consent"));
    };
    // Both ways open the dialog after the service's signal has been handled. A name found without
    // waiting is already set by then, so the dialog can show it.
    if (m_ports.afterFrame)
      m_ports.afterFrame(std::move(open));
    else
      QMetaObject::invokeMethod(this, std::move(open), Qt::QueuedConnection);
  }
  // Sent whatever the state, so that the banner also goes when control ends or the service is
  // unbound.
  Q_EMIT changed();
}

QCoro::Task<> RemoteControlOverlayController::resolve(QString userId, quint64 request) {
  const QPointer<RemoteControlOverlayController> self(this);
  std::optional<QString> name;
  try {
    if (m_ports.resolveName)
      name = co_await m_ports.resolveName(userId);
    else
      name = co_await knownName(userId);
  } catch (...) {
    // The id stays as the label.
    co_return;  // the id stays as the label
  }
  // After the wait, members are reached through self alone, and the name counts only if it is not
  // blank and its request is still the newest.
  if (!self || self->m_request != request || !name || name->trimmed().isEmpty()) co_return;
  self->m_name = name->trimmed();
  Q_EMIT self->changed();
}

// Asks once and passes the answer to the service that made the request. The controller and the
// service are looked at again after the waits, since a sign-out or the end of the layer can come
// while the dialog is open.
QCoro::Task<> RemoteControlOverlayController::showConsentDialog() {
  const QPointer<RemoteControlOverlayController> self(this);
  const QPointer<RemoteControlService> service(m_service);
  std::optional<bool> answer;
  // The label is passed by value as it stands now: a name resolved later reaches the banner but
  // not an open dialog.
  if (m_ports.askConsent) answer = co_await m_ports.askConsent(peerLabel());
  if (!self) co_return;
  self->m_dialogOpen = false;
  // If another service was bound while the dialog was open, the answer is dropped and does not
  // reach the new session's request.
  if (!service || service != self->m_service) co_return;
  // No answer, or no askConsent port at all, counts as a refusal: control needs an explicit true.
  if (!answer.value_or(false)) {
    co_await service->declineIncoming();
    co_return;
  }
  const RemoteControlAcceptance accepted = co_await service->acceptIncoming();
  // Only unavailableHere is explained to the user; other results of the acceptance end quietly.
  if (!self || accepted != RemoteControlAcceptance::unavailableHere) co_return;
  if (self->m_ports.tell) self->m_ports.tell(unavailableText());
}

// --- the layer

RemoteControlOverlay::RemoteControlOverlay(QWidget* host) : QWidget(host), m_host(host) {
  setObjectName(QStringLiteral("remote-control-overlay-content"));
  setAttribute(Qt::WA_TranslucentBackground);
  m_controller = new RemoteControlOverlayController(this);
  RemoteControlOverlayController::Ports ports;
  const QPointer<RemoteControlOverlay> self(this);
  ports.afterFrame = [self](std::function<void()> run) {
    if (self) FrameCallbacks::instance().addPostFrameCallback(self, std::move(run));
  };
  // Captures live in the lambda object and not in the coroutine's frame, and the lambda goes with
  // the controller. So self is read only before the co_await; what follows it uses locals alone.
  ports.askConsent = [self](QString label) -> QCoro::Task<std::optional<bool>> {
    // The layer lies outside the navigator: the dialog opens on the app's
    // navigator, or over this layer while there is none yet.
    QWidget* context = dynamic_cast<QWidget*>(AppNavigator::key());
    if (!context) context = self;
    HalvixOverlayPresenter::Request request;
    request.kind = HalvixOverlayPresenter::Kind::dialog;
    request.name = QStringLiteral("remote-control-consent");
    request.dismissible = false;
    request.build = [label](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      return RemoteControlOverlay::buildConsentPanel(label, [close](bool allow) { close(allow); });
    };
    const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
    std::optional<bool> answer;
    // An invalid result means the dialog closed without an answer. It stays empty and
    // showConsentDialog declines.
    if (result.isValid()) answer = result.toBool();
    co_return answer;
  };
  ports.tell = [](QString text) { MessageService::show(text); };
  // The ports are in place before a service is bound, as binding can start a request at once.
  // resolveName is left empty, so names come from knownName.
  m_controller->setPorts(std::move(ports));

  connect(m_controller, &RemoteControlOverlayController::changed, this, [this] { render(); });
  if (m_host) m_host->installEventFilter(this);
  // A signed-out session binds null, which ends the watch and, through onChange, takes the banner
  // away.
  AccountSession::forEachSession(this, [self](AccountSession& session) {
    if (!self) return;
    self->m_controller->bind(session.isSignedIn() ? &session.get<RemoteControlService>() : nullptr);
  });
  // Gives the layer its first state even if no session was bound: with nothing to show it hides
  // itself.
  render();
}

// Returns null when the layer does not exist. Otherwise the new widget is a child of the layer's
// overlay, which then owns it.
RemoteControlOverlay* RemoteControlOverlay::attach() {
  AppLayer* layer = AppLayer::named(QStringLiteral("remote-control-overlay"));
  return layer ? new RemoteControlOverlay(layer->overlay()) : nullptr;
}

bool RemoteControlOverlay::eventFilter(QObject* watched, QEvent* event) {
  // This widget is only as large as the banner and no layout moves it, so it has to follow the
  // host's size itself. The event still goes on to the host.
  if (watched == m_host && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

// The banner is made the first time it shows: most sessions never see it.
void RemoteControlOverlay::ensureBanner() {
  // Later calls stop here, so the parts and the Stop connection are made once.
  if (m_banner) return;
  m_banner = new QWidget(this);
  m_banner->setObjectName(QStringLiteral("remote-control-banner"));
  m_banner->setAttribute(Qt::WA_StyledBackground);
  m_banner->setStyleSheet(QStringLiteral("#remote-control-banner { background: %1; border-radius: 24px; }").arg(bannerRed.name()));
  auto* shadow = new QGraphicsDropShadowEffect(m_banner);
  shadow->setColor(CallUi::black(0.3));
  shadow->setOffset(0, 4);
  shadow->setBlurRadius(12);
  m_banner->setGraphicsEffect(shadow);
  auto* row = new QHBoxLayout(m_banner);
  row->setContentsMargins(16, 6, 8, 6);
  row->setSpacing(10);
  auto* mouse = new QLabel(m_banner);
  mouse->setPixmap(CallUi::icon(QStringLiteral("mouse"), 18, Qt::white, devicePixelRatioF()));
  row->addWidget(mouse);
  m_text = CallUi::label(QString(), 13, 600, Qt::white, m_banner);
  m_text->setObjectName(QStringLiteral("remote-control-banner-text"));
  row->addWidget(m_text, 1);
  m_stop = new QPushButton(m_banner);
  QPushButton* stop = m_stop;
  stop->setObjectName(QStringLiteral("remote-control-banner-stop"));
  stop->setCursor(Qt::PointingHandCursor);
  stop->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; font-weight: 700; font-size: 13px;"
                                     " border: none; border-radius: 14px; padding: 4px 14px; }")
                          .arg(bannerRed.name()));
  connect(stop, &QPushButton::clicked, this, [this] { m_controller->stop(); });
  row->addWidget(stop);
}

// Texts are set again on each pass, so a name resolved while the banner shows, or another
// language, is picked up. Visibility is set before place(), which leaves a hidden banner alone.
void RemoteControlOverlay::render() {
  const bool shown = m_controller->showsBanner();
  if (shown) {
    ensureBanner();
    m_stop->setText(AppLocalizationScope::instance().current(this).text(tx::remoteControlStop));
    const QString text = m_controller->bannerText();
    // A host 400 wide leaves 238 px for the text; one 200 wide would leave 38, which is raised to
    // 80. The tooltip keeps the whole text when it is cut.
    const int room = std::max(80, (m_host ? m_host->width() : 400) - 32 - 130);
    m_text->setText(m_text->fontMetrics().elidedText(text, Qt::ElideRight, room));
    m_text->setToolTip(text);
  }
  if (m_banner) m_banner->setVisible(shown);
  setVisible(shown);
  place();
}

void RemoteControlOverlay::place() {
  // isHidden tells of the banner's own flag, not of its parents', so a banner in a layer not yet
  // on screen is still placed.
  if (!m_host || !m_banner || m_banner->isHidden()) return;
  m_banner->adjustSize();
  // In a host 360 wide the banner takes at most 328 px and is centred, so 16 px stay free on both
  // sides. The least size of 120 by 40 wins over this limit in a very narrow host.
  const int width = std::min(m_banner->sizeHint().width(), m_host->width() - 32);
  const QSize size(std::max(width, 120), std::max(m_banner->sizeHint().height(), 40));
  // Only the banner takes input: the page under the layer stays usable.
  setGeometry(QRect(QPoint((m_host->width() - size.width()) / 2, 8), size));
  // rect() is read after setGeometry, so the banner fills the new size and not the old one.
  m_banner->setGeometry(rect());
  raise();
}

namespace {
// The system's back action (Escape here) declines, as Deny does.
class ConsentPanel final : public QWidget {
public:
  // A plain widget takes no focus by default and would get no key presses.
  explicit ConsentPanel(std::function<void(bool)> close) : m_close(std::move(close)) { setFocusPolicy(Qt::StrongFocus); }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
      // Accepted, so the key does not travel on to the parent and act a second time there.
      event->accept();
      if (m_close) m_close(false);
      return;
    }
    QWidget::keyPressEvent(event);
  }

private:
  std::function<void(bool)> m_close;
};
}  // namespace

// The panel is made without a parent, so the caller has to take ownership of it.
QWidget* RemoteControlOverlay::buildConsentPanel(const QString& label, const std::function<void(bool)>& close) {
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  auto* panel = new ConsentPanel(close);
  panel->setObjectName(QStringLiteral("remote-control-consent"));
  const HalvixColors c = hv(panel);
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#remote-control-consent { background: %1; border-radius: 20px; }").arg(c.surface.name()));
  panel->setMinimumWidth(320);
  panel->setMaximumWidth(420);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(24, 22, 20, 16);
  column->setSpacing(12);
  auto* icon = new QLabel(panel);
  icon->setPixmap(CallUi::icon(QStringLiteral("mouse"), 32, c.primary, panel->devicePixelRatioF()));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  QLabel* title = CallUi::label(t.text(tx::remoteControlAllowTitle), 18, 600, c.text, panel);
  title->setObjectName(QStringLiteral("remote-control-consent-title"));
  title->setAlignment(Qt::AlignHCenter);
  title->setWordWrap(true);
  column->addWidget(title);
  const QString sentence =
      label.isEmpty() ? t.text(tx::remoteControlAllowBodyUnnamed) : t.text(tx::remoteControlAllowBody, label);
  QLabel* body = CallUi::label(sentence, 14, 400, c.textMuted, panel);
  body->setObjectName(QStringLiteral("remote-control-consent-body"));
  body->setWordWrap(true);
  column->addWidget(body);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // Both buttons and the panel hold copies of close, so the caller's function object need not
  // outlive this call.
  auto* deny = new HalvixButton(t.text(tx::commAuthDeny), [close] { close(false); }, HalvixButtonVariant::ghost,
                                HalvixButtonSize::sm, panel);
  deny->setObjectName(QStringLiteral("remote-control-deny"));
  actions->addWidget(deny);
  auto* allow = new HalvixButton(t.text(tx::remoteControlAllow), [close] { close(true); }, HalvixButtonVariant::primary,
                                 HalvixButtonSize::sm, panel);
  allow->setObjectName(QStringLiteral("remote-control-allow"));
  actions->addWidget(allow);
  column->addLayout(actions);
  return panel;
}
