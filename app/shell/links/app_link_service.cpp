/*
 * Takes links from outside the app and turns each into a screen, a call to a feature's handler or
 * nothing. Control runs from the source through handleUri, which sorts by sign-in callback, lock,
 * own scheme and then the general parser, in that order. What needs a screen is checked first,
 * then either navigated to or put in a one-place queue that markAppReady empties. The navigation
 * step drops quick repeats, waits for a navigator, notes the delivery and pushes the route.
 */
#include "shell/links/app_link_service.h"

#include "core/app_root/account_session.h"
#include "core/config/app_config.h"
#include "core/di/app_modules.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "core/services/app_lock/app_lock.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/deep_link_parser.h"
#include "core/shared/services/link_ids.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/storage/preferences.h"
#include "platform/oauth_browser_session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QUrlQuery>

#include <utility>

namespace {
// Compared exactly and by case after resolveDeepLinkPath has tidied its input, so entries carry a
// leading slash and no trailing one. A new page stays closed to open-path links until it is listed
// here or fits the dynamic pattern.
const QSet<QString>& deepLinkWhitelist() {
  static const QSet<QString> paths{
      "/dashboard", "/dashboard/devices", "/dashboard/cameras", "/dashboard/cameras/addcamera", "/dashboard/messages",
      "/dashboard/messages/schedules", "/dashboard/ai", "/dashboard/qov-agent", "/dashboard/adddevice",
      "/dashboard/discover", "/dashboard/diagnostics", "/dashboard/contacts", "/dashboard/settings",
      "/dashboard/wallet", "/dashboard/wallet/transfer", "/dashboard/wallet/topup", "/dashboard/billing",
      "/dashboard/reports", "/dashboard/temperature-logs", "/dashboard/temperature-actions", "/dashboard/support",
      "/dashboard/support-code", "/dashboard/support-call", "/dashboard/hub-logs", "/dashboard/ir-logs",
      "/dashboard/ir-actions", "/dashboard/ir-settings", "/dashboard/ir", "/dashboard/location-tracking",
      "/dashboard/ai-rooms", "/dashboard/reminders", "/dashboard/configuration", "/dashboard/device-config",
      "/dashboard/products", "/dashboard/products/buy", "/dashboard/account", "/dashboard/sessions",
      "/dashboard/sharing", "/dashboard/connections", "/dashboard/home-family", "/dashboard/whats-new",
      "/dashboard/upload", "/dashboard/ai-detector", "/dashboard/edge-ai", "/dashboard/shortcuts",
      "/dashboard/voice-control", "/dashboard/device-actions", "/dashboard/actions", "/dashboard/voicehub-logs",
      "/dashboard/voicehub-actions", "/dashboard/detector-logs", "/dashboard/detector-actions",
      "/dashboard/cover-control", "/dashboard/cover-logs", "/ai/calls", "/ai/calls/settings", "/notification",
      "/products", "/my-product", "/privacy", "/terms"};
  return paths;
}

// Strict percent-decoding: a stray "%" or bytes that are not UTF-8 give none.
std::optional<QString> linkPercentDecode(const QString& text) {
  // fromPercentEncoding reports no error of its own, so a bad escape has to be caught first:
  // "100%" and "%G1" are refused, "%2F" passes.
  static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
  if (badEscape.match(text).hasMatch()) return std::nullopt;
  const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
  // Stateless makes a multi-byte character cut off at the end count as an error instead of being
  // held for a next chunk.
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = decoder(bytes);
  // The decoding happens when the result is turned into a QString, so the error flag means
  // something only after that line.
  if (decoder.hasError()) return std::nullopt;
  return out;
}

// Identifies a verification for the repeat check and the navigator wait. Missing values leave
// empty parts, so a lone code "123" gives "|123|"; other parameters do not tell two links apart.
QString verifyKeyOf(const QVariantMap& params) {
  return QStringList{params.value(QStringLiteral("userId")).toString(), params.value(QStringLiteral("code")).toString(),
                     params.value(QStringLiteral("token")).toString()}
      .join(QLatin1Char('|'));
}

QWidget* linkConfirmationContent(const LinkConfirmation& request) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* icon = new QLabel(content);
  icon->setObjectName(QStringLiteral("app-link-confirm-icon"));
  icon->setFixedSize(36, 36);
  icon->setAlignment(Qt::AlignCenter);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* body = new QLabel(request.body, content);
  body->setObjectName(QStringLiteral("app-link-confirm-body"));
  // By default a QLabel guesses the format and would render tags as markup; here they show as
  // typed.
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  row->addWidget(body, 1);
  // Copied because the theme callback can run after the request reference has ended.
  const LinkConfirmation::Kind kind = request.kind;
  HalvixContext::onThemeChanged(content, [icon, body, kind] {
    const HalvixColors c = hv(body);
    HalvixPaint::styleLabel(body, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
    if (kind == LinkConfirmation::Kind::videoCall) {
      icon->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/camera.svg"), 36, c.primary, icon->devicePixelRatioF()));
    } else {
      HalvixPaint::styleLabel(icon, HalvixPaint::font(QStringLiteral("DejaVu Sans"), 400, 28), c.primary);
      icon->setText(kind == LinkConfirmation::Kind::call ? QStringLiteral("☎") : QStringLiteral("▶"));
    }
  });
  return content;
}

QCoro::Task<bool> linkDialogConfirm(LinkConfirmation request) {
  // No navigator and one that is not a Navigator widget both end as null here, and so as a no.
  auto* nav = dynamic_cast<Navigator*>(AppNavigator::key());
  if (!nav) co_return false;
  QWidget* content = linkConfirmationContent(request);
  const auto answer = co_await HalvixDialog::show<bool>(nav, request.title, content, request.confirmLabel);
  // A dialog closed without an answer counts as a no.
  co_return answer.value_or(false);
}

}  // namespace

AppLinkService& AppLinkService::instance() { return AppRoot::current().get<AppLinkService>(); }

void AppLinkService::initialize() {
  if (m_initialized) return;
  m_initialized = true;
  // A source given through setSource before this call is kept.
  if (!m_source) m_source = AppLinkSource::fromChannel();
  QObject::connect(m_source.get(), &AppLinkSource::linkReceived, m_source.get(),
                   [this](const QUrl& link) { fireAndForget(handleUri(link), QStringLiteral("app_link.stream")); });
  // Listening starts before the launch link is read, so a link that comes during that wait already
  // has its receiver.
  m_source->whenReady([this] {
    m_source->listen();
    fireAndForget(handleInitialLink(), QStringLiteral("app_link.initial"));
  });
  for (const auto& start : AppModules::linkStarts()) start();
}

// Belongs before initialize, the one place where a source is connected and told to listen.
void AppLinkService::setSource(std::unique_ptr<AppLinkSource> source) { m_source = std::move(source); }

void AppLinkService::markAppReady() {
  // Set before the queues are emptied, so a link arriving from here on navigates directly instead
  // of landing in a queue.
  m_ready = true;
  // After the next frame, so the first route is in place underneath.
  auto& frames = FrameCallbacks::instance();
  // Each exchange empties its queue, so nothing is replayed twice. The callbacks are posted in a
  // fixed order, whatever order the links came in: open path, verification, QR approval, held
  // replays, then the modules.
  if (auto path = std::exchange(m_queuedOpenPath, std::nullopt))
    frames.addPostFrameCallback(nullptr, [this, p = *path] { navigateToOpenPath(p); });
  if (auto params = std::exchange(m_queuedVerify, std::nullopt))
    frames.addPostFrameCallback(nullptr, [this, v = *params] { navigateToVerify(v); });
  if (auto sid = std::exchange(m_queuedQr, std::nullopt))
    frames.addPostFrameCallback(nullptr, [this, s = *sid] { navigateToQrApprove(s); });
  auto held = std::exchange(m_held, {});
  for (auto& replay : held) frames.addPostFrameCallback(nullptr, std::move(replay));
  for (const auto& ready : AppModules::linksReady()) frames.addPostFrameCallback(nullptr, ready);
}

void AppLinkService::whenReady(std::function<void()> replay) {
  if (!replay) return;
  if (m_ready) {
    replay();
    return;
  }
  m_held.push_back(std::move(replay));
}

// Tidies the text, then matches it. For example " dashboard%2Fdevices/?x=1" is trimmed and decoded
// to "dashboard/devices/?x=1", gets its leading slash, loses "?x=1" and the last slash, and
// matches as "/dashboard/devices".
std::optional<QString> AppLinkService::resolveDeepLinkPath(const QString& rawPath) {
  // One id after a known folder, or a three-letter wallet code: "/dashboard/wallet/usd" fits here,
  // while "/dashboard/wallet/topup" passes only because the whitelist names it.
  static const QRegularExpression dynamicRoute(
      QStringLiteral("^/dashboard/(camera|extension|ir|products|invite)/[A-Za-z0-9_\\-%.]+$|^/dashboard/wallet/[A-Za-z]{3}$"));
  const auto decoded = linkPercentDecode(rawPath.trimmed());
  if (!decoded) return std::nullopt;
  QString path = *decoded;
  if (path.isEmpty() || path == u"/") path = QStringLiteral("/dashboard");
  if (!path.startsWith(u'/')) path.prepend(u'/');
  // Runs on decoded text, so an encoded "%3F" cuts just like a plain "?". After both passes only
  // what stood before the first of either sign is left.
  for (const QChar cut : {QChar(u'?'), QChar(u'#')}) {
    const qsizetype at = path.indexOf(cut);
    if (at >= 0) path.truncate(at);
  }
  // Only one slash is removed: "/dashboard/devices//" still ends in one and matches nothing.
  if (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  if (deepLinkWhitelist().contains(path)) return path;
  // The id of a dynamic route names one item: never a step out of its folder.
  if (dynamicRoute.match(path).hasMatch() && LinkIds::acceptable(path.section(u'/', -1))) return path;
  return std::nullopt;
}

// The routes that routeOpenPath opens by clearing the stack; the others go on top of what is
// there.
bool AppLinkService::isTabRootRoute(const QString& route) {
  static const QSet<QString> roots{"/dashboard", "/dashboard/devices", "/dashboard/cameras", "/dashboard/messages",
                                   "/dashboard/ai", "/dashboard/configuration"};
  return roots.contains(route);
}

bool AppLinkService::isAuthRedirect(const QUrl& uri) const { return isAuthRedirectCallback(uri); }

QCoro::Task<> AppLinkService::handleInitialLink() {
  try {
    const std::optional<QUrl> link = co_await m_source->initialLink();
    if (!link) co_return;
    // A sign-in callback is neither compared nor stored, so its text stays out of the preferences
    // and the same one is passed on each time.
    if (!isAuthRedirect(*link)) {
      const QString text = link->toString(QUrl::FullyEncoded);
      auto& prefs = Preferences::instance();
      // Only the last launch link is remembered. With launches by A, A, B, A the second is skipped
      // and the fourth opens again, because B has replaced A.
      if (prefs.getString(QString::fromLatin1(initialConsumedKey)) == text) co_return;  // a replay of a handled launch
      // Stored before the link is handled, so a link whose handling fails is not tried again at
      // the next launch.
      prefs.setString(QString::fromLatin1(initialConsumedKey), text);
    }
    co_await handleUri(*link);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_link.initial"));
  }
}

QCoro::Task<> AppLinkService::handleUri(QUrl uri) {
  try {
    // The return of a browser sign-in goes to the sign-in that waits for it,
    // before any routing and even behind the lock; with none waiting it is
    // dropped, so such a link can do nothing else.
    if (OAuthBrowserSession::isCallbackLink(uri, AppConfig::current().urlScheme)) {
      (void)OAuthBrowserSession::instance().deliverCallback(uri);
      co_return;
    }
    // Behind the lock a link neither asks nor acts: it waits for the unlock,
    // and only the account it came to gets it.
    if (AppLock::instance().holdsTheApp()) {
      // Read now, while the link arrives, for replayHeldLink to compare after the unlock.
      const QString heldFor = co_await linkSignedInUserId();
      AppLock::instance().whenOpen(
          nullptr,
          [this, uri, heldFor] { fireAndForget(replayHeldLink(uri, heldFor), QStringLiteral("app_link.held")); },
          [this] { showMessage(QString::fromLatin1(heldLinkDroppedText)); });
      co_return;
    }
    const QString scheme = uri.scheme().toLower();
    const QString host = uri.host().toLower();
    if (scheme == AppConfig::current().urlScheme.toLower()) {
      if (host == u"invite") {
        // The token may be the first path segment or, when that is empty, the "token" query value.
        // With neither, the link ends here and does not reach the parser.
        QString token = LinkIds::firstSegment(uri);
        if (token.isEmpty()) token = LinkIds::query(uri, QStringLiteral("token"));
        if (!token.isEmpty()) openInvite(token);
        co_return;
      }
      if (host == u"open") {
        // An empty path is no error: it resolves to "/dashboard".
        openInAppPath(LinkIds::query(uri, QStringLiteral("path")));
        co_return;
      }
      // The hosts the features own ("call", "shortcut", "wallet", "plan",
      // "shared") go to the handler their module registered.
      if (const ModuleLink* link = AppModules::linkFor(host)) {
        // The copy lives in this coroutine's frame, so the handler and what it captured last for
        // the whole await, whatever happens to the registered entry.
        const AppLinkHandle handle = link->handle;
        co_await handle(uri, *this);
        co_return;
      }
    }
    // Reached by web links and also by links of the app's own scheme whose host nobody above took.
    const DeepLinkTarget target = DeepLinkParser::parse(uri);
    switch (target.kind) {
      case DeepLinkKind::verify:
        openVerify(target.params);
        break;
      case DeepLinkKind::qrLogin:
        // A missing id becomes an empty text, which openQrApprove refuses.
        openQrApprove(target.params.value(QStringLiteral("sid")).toString());
        break;
      case DeepLinkKind::open:
        openInAppPath(target.params.value(QStringLiteral("path"), QStringLiteral("/")).toString());
        break;
      case DeepLinkKind::unknown:
        // The edition's other scheme is never this app's; the rest may be a
        // feature's (the browser's return of a sign-in).
        if (target.otherProductScheme) break;
        // A list held locally stays valid across the await in the loop. The first handler that
        // takes the link gets it alone; if none does, the link is dropped without a message.
        const QList<ModuleLink> others = AppModules::otherLinks();
        for (const ModuleLink& other : others) {
          if (!other.takes(uri)) continue;
          const AppLinkHandle handle = other.handle;
          co_await handle(uri, *this);
          break;
        }
        break;
    }
  } catch (...) {
    // The link is dropped, and the reason goes with the report.
    AppErrors::reportCaught(QStringLiteral("app_link.handle"));
  }
}

void AppLinkService::waitForSignIn(std::function<void()> replay) {
  // The latest few only: a flood of links signed out cannot pile up.
  constexpr size_t kMaxWaiting = 4;
  // The oldest makes room: with A, B, C and D waiting, E leaves B, C, D and E.
  if (m_awaitingSignIn.size() >= kMaxWaiting) m_awaitingSignIn.erase(m_awaitingSignIn.begin());
  m_awaitingSignIn.push_back(std::move(replay));
  // One connection serves all later sign-ins. Its context is the event source and not this
  // service, so the destructor has to disconnect it.
  if (m_signInWatch) return;
  m_signInWatch = QObject::connect(&AccountSession::events(), &AccountSessionEvents::began, &AccountSession::events(),
                                   [this] {
                                     // The list is taken out before the loop, so a replay that
                                     // calls waitForSignIn again adds to a fresh list and not to
                                     // the one being walked.
                                     for (auto& replay : std::exchange(m_awaitingSignIn, {})) replay();
                                   });
}

QCoro::Task<> AppLinkService::replayHeldLink(QUrl uri, QString heldFor) {
  const QString now = co_await linkSignedInUserId();
  // An empty id means signed out, so a link that came with nobody signed in is handled only if
  // that is still so.
  if (now != heldFor) {
    showMessage(QString::fromLatin1(heldLinkDroppedText));
    co_return;
  }
  // Starts again from the top: if the app has been locked once more, the link is held again.
  co_await handleUri(uri);
}

void AppLinkService::openInAppPath(const QString& rawPath) {
  const auto route = resolveDeepLinkPath(rawPath);
  if (!route) return;
  // The queue has one place, shared with openInvite and openWhenReady, so before the app is ready
  // the last of them wins: an open path followed by an invitation opens only the invitation.
  if (m_ready)
    navigateToOpenPath(*route);
  else
    m_queuedOpenPath = *route;
}

void AppLinkService::openInvite(const QString& token) {
  if (!LinkIds::acceptable(token)) return;
  // Encoding keeps the token a single segment even if it holds a "/" or "?". The result is plain
  // ASCII, so fromLatin1 loses nothing.
  const QString path = QStringLiteral("/dashboard/invite/") + QString::fromLatin1(QUrl::toPercentEncoding(token));
  if (m_ready)
    navigateToOpenPath(path);
  else
    m_queuedOpenPath = path;
}

void AppLinkService::openVerify(const QVariantMap& params) {
  // One value that is too long or not printable refuses the whole link, so the page never gets
  // part of the parameters.
  for (auto it = params.begin(); it != params.end(); ++it)
    if (!LinkIds::printable(it.value().toString(), LinkIds::maxValueLength)) return;
  if (m_ready)
    navigateToVerify(params);
  else
    m_queuedVerify = params;
}

void AppLinkService::openQrApprove(const QString& sessionId) {
  if (sessionId.isEmpty() || !LinkIds::acceptable(sessionId)) return;
  if (m_ready)
    navigateToQrApprove(sessionId);
  else
    m_queuedQr = sessionId;
}

// Compares with the last delivery of the slot only. After A at 0 ms, another A at 2999 ms is a
// repeat and one at 3000 ms is not; A, B, A in quick succession all pass, because B replaced A. A
// dropped repeat does not extend the window, and the monotonic clock keeps changes of the system
// time out of it.
bool AppLinkService::isDuplicate(Slot slot, const QString& value) const {
  const auto it = m_delivered.constFind(int(slot));
  return it != m_delivered.constEnd() && it->value == value &&
         Clock::instance().monotonicMs() - it->atMs < duplicateWindowMs;
}

void AppLinkService::recordDelivery(Slot slot, const QString& value) {
  m_delivered.insert(int(slot), Delivered{value, Clock::instance().monotonicMs()});
}

// The caller must stop on false, since a retry starts its whole method again. The prefix in the
// key ("open:", "verify:", "qr:") keeps the counts of different kinds apart.
bool AppLinkService::awaitNavigator(const QString& waitKey, std::function<void()> retry) {
  if (AppNavigator::key()) {
    clearNavigatorWait(waitKey);
    return true;
  }
  const int waited = m_navigatorWaits.value(waitKey) + 1;
  // Calls 1 to 60 without a navigator each post a retry; the 61st gives up. Removing the count
  // lets a later link with the same key wait its full time.
  if (waited > navigatorWaitFrames) {
    m_navigatorWaits.remove(waitKey);
    return false;
  }
  m_navigatorWaits.insert(waitKey, waited);
  FrameCallbacks::instance().addPostFrameCallback(nullptr, std::move(retry));
  return false;
}

void AppLinkService::clearNavigatorWait(const QString& waitKey) { m_navigatorWaits.remove(waitKey); }

void AppLinkService::navigateToOpenPath(const QString& path) {
  if (isDuplicate(Slot::open, path)) return;
  if (!awaitNavigator(QStringLiteral("open:") + path, [this, path] { navigateToOpenPath(path); })) return;
  // Recorded only after the wait: done earlier, the retry would find its own record and drop
  // itself as a repeat. It also comes before the asynchronous routing, so a repeat that arrives
  // meanwhile is caught.
  recordDelivery(Slot::open, path);
  fireAndForget(routeOpenPath(path), QStringLiteral("app_link.open"));
}

QCoro::Task<> AppLinkService::routeOpenPath(QString path) {
  const QString userId = co_await linkSignedInUserId();
  // Read again because the navigator may have gone while the account was looked up.
  AppNavigator* nav = AppNavigator::key();
  if (!nav) co_return;
  // Signed out, the login screen replaces the whole stack and the path is not kept.
  if (userId.isEmpty())
    nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
  else if (isTabRootRoute(path))
    nav->pushNamedAndRemoveAll(path);
  else
    nav->pushNamed(path);
}

void AppLinkService::navigateToVerify(const QVariantMap& params) {
  const QString key = verifyKeyOf(params);
  if (isDuplicate(Slot::verify, key)) return;
  if (!awaitNavigator(QStringLiteral("verify:") + key, [this, params] { navigateToVerify(params); })) return;
  recordDelivery(Slot::verify, key);
  // The navigator is there: awaitNavigator has just seen it and nothing suspends in between.
  AppNavigator::key()->pushNamed(QStringLiteral("/verify"), params);
}

void AppLinkService::navigateToQrApprove(const QString& sessionId) {
  if (isDuplicate(Slot::qr, sessionId)) return;
  if (!awaitNavigator(QStringLiteral("qr:") + sessionId, [this, sessionId] { navigateToQrApprove(sessionId); })) return;
  recordDelivery(Slot::qr, sessionId);
  // The QR approval screen reads the session id as its route argument (text).
  AppNavigator::key()->pushNamedWith(QStringLiteral("/qr-login"), sessionId);
}

QCoro::Task<bool> AppLinkService::confirm(LinkConfirmation request) {
  // A port that is set replaces the dialog entirely, which also makes a yes possible without a
  // navigator.
  if (m_ports.confirm) co_return co_await m_ports.confirm(std::move(request));
  co_return co_await linkDialogConfirm(std::move(request));
}

// Handlers should expect an empty text when nobody is signed in, as routeOpenPath does.
QCoro::Task<QString> AppLinkService::signedInUserId() {
  const QString userId = co_await linkSignedInUserId();
  co_return userId;
}

// The route is used as given, without resolveDeepLinkPath, so the caller must pass a complete
// route.
void AppLinkService::openWhenReady(const QString& route) {
  if (m_ready)
    navigateToOpenPath(route);
  else
    m_queuedOpenPath = route;
}

void AppLinkService::showMessage(const QString& text) {
  if (m_ports.showMessage)
    m_ports.showMessage(text);
  else
    MessageService::show(text);
}

void AppLinkService::recheckSharedContent() {
  // Counts requests, not finished re-checks: it rises at once, while the modules run after the
  // next frame.
  ++m_recheckCount;
  FrameCallbacks::instance().addPostFrameCallback(nullptr, [this] { resumeAfterSignIn(); });
}

void AppLinkService::resumeAfterSignIn() {
  for (const auto& recheck : AppModules::linkRechecks()) recheck();
}
