#pragma once

// The one receiver of links that open the app from outside: the app's own
// scheme, the product's web site and the browser's return at the end of a
// browser sign-in. Each link becomes an action (a screen, a call, a shortcut,
// a payment return, a sign-in). Links that need a screen and arrive before
// the splash has routed wait, one per kind, and are replayed after the next
// frame once the app is ready. Also presents content shared into the app
// once a user is signed in and a navigator exists.

#include "core/runtime/async.h"
#include "features/auth/data/social_auth_outcome.h"
#include "platform/app_links.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct SharedPayload;

// What the service asks the user before it acts on a link.
struct LinkConfirmation {
  enum class Kind { call, videoCall, shortcut };
  Kind kind = Kind::call;
  QString title;
  QString body;
  QString confirmLabel;
};

struct AppLinkPorts {
  // Yes or no; the default shows a dialog over the navigator (no navigator: no).
  std::function<QCoro::Task<bool>(LinkConfirmation)> confirm;
  // The default is the app's snack bar.
  std::function<void(const QString& text)> showMessage;
};

class AppLinkService {
  friend class AppRoot;
public:
  static constexpr const char* heldLinkDroppedText =
      "A link that came while Halvix was locked was not opened: the account it came to has signed out.";

  static AppLinkService& instance();

  // Once per process: listens to the link source, handles the launch link
  // and installs the presenter of shared content.
  void initialize();
  bool isInitialized() const { return m_initialized; }

  // Ready for the rest of the run; what waited runs after the next frame, in order.
  void markAppReady();
  bool isReady() const { return m_ready; }
  // Runs `replay` at once when ready, else after the next frame once markAppReady comes.
  void whenReady(std::function<void()> replay);

  // The open-path whitelist: the route for `rawPath`, or none.
  static std::optional<QString> resolveDeepLinkPath(const QString& rawPath);
  static bool isTabRootRoute(const QString& route);

  // Handles one link as if it had just arrived.
  QCoro::Task<> handleUri(QUrl uri);

  // The code exchange of a browser sign-in; saves the session on success.
  QCoro::Task<SocialAuthOutcome> exchangeOAuthCodeDetailed(QString code, std::optional<QString> codeVerifier,
                                                          std::optional<QString> provider);
  // Every completed sign-in re-checks what waited for a signed-in user
  // (shared content, and a QR approval put aside for the sign-in).
  void recheckSharedContent();
  int recheckCount() const { return m_recheckCount; }
  // Runs after the shared-content steps of every re-check. The QR approval
  // screen hooks its pending approval in here.
  void setAfterSignInCheck(std::function<void()> check) { m_afterSignInCheck = std::move(check); }

  // Presents shared content (the presenter of the shared-intent service).
  QCoro::Task<> presentShare(SharedPayload payload);

  void setSource(std::unique_ptr<AppLinkSource> source);
  void setPorts(AppLinkPorts ports) { m_ports = std::move(ports); }

  static constexpr const char* initialConsumedKey = "app_link_initial_consumed_v1";
  static constexpr qint64 duplicateWindowMs = 3000;
  static constexpr int navigatorWaitFrames = 60;

  ~AppLinkService() { QObject::disconnect(m_signInWatch); }

private:
  AppLinkService() = default;

  enum class Slot { open, verify, qr };
  struct Delivered {
    QString value;
    qint64 atMs = 0;
  };

  QCoro::Task<> handleInitialLink();
  bool isAuthRedirect(const QUrl& uri) const;
  void openInAppPath(const QString& rawPath);
  void openInvite(const QString& token);
  void openVerify(const QVariantMap& params);
  void openQrApprove(const QString& sessionId);
  void navigateToOpenPath(const QString& path);
  void navigateToVerify(const QVariantMap& params);
  void navigateToQrApprove(const QString& sessionId);
  // True when the navigation may go on now; otherwise it was retried after
  // the next frame or dropped.
  bool awaitNavigator(const QString& waitKey, std::function<void()> retry);
  void clearNavigatorWait(const QString& waitKey);
  bool isDuplicate(Slot slot, const QString& value) const;
  void recordDelivery(Slot slot, const QString& value);
  QCoro::Task<> routeOpenPath(QString path);

  // A link that waited behind the lock: handled when the same account is
  // still signed in, otherwise dropped with a note.
  QCoro::Task<> replayHeldLink(QUrl uri, QString heldFor);
  // An action that needs an account runs once one signs in.
  void waitForSignIn(std::function<void()> replay);
  QCoro::Task<> handleCallLink(QString peerId, bool video);
  QCoro::Task<> handleShortcutLink(QString action, QString id);
  QCoro::Task<> handleWalletLink(QString status, QString reference);
  void handlePlanLink(const QString& planKey, const QString& status);
  QCoro::Task<> confirmWalletTopupFromBackend(QString reference, bool paid);
  QCoro::Task<bool> confirm(LinkConfirmation request);
  void showMessage(const QString& text);

  QCoro::Task<> handleAuthRedirect(QUrl uri);
  QCoro::Task<bool> exchangeCodeForSession(QString code, std::optional<QString> verifier, std::optional<QString> provider);
  void routeToSignupFromDeepLink(const SocialAuthOutcome& outcome);
  void resumeAfterSignIn();
  // Approves a QR sign-in put aside for the sign-in, once the user confirmed
  // it for the account that just signed in.
  QCoro::Task<> resumePendingQrApproval();

  bool m_initialized = false;
  bool m_ready = false;
  int m_recheckCount = 0;
  std::unique_ptr<AppLinkSource> m_source;
  AppLinkPorts m_ports;
  std::optional<QString> m_lastCode;
  std::optional<QString> m_queuedOpenPath;
  std::optional<QVariantMap> m_queuedVerify;
  std::optional<QString> m_queuedQr;
  bool m_resumingQr = false;
  std::vector<std::function<void()>> m_held;
  std::vector<std::function<void()>> m_awaitingSignIn;
  QMetaObject::Connection m_signInWatch;
  QHash<int, Delivered> m_delivered;
  QHash<QString, int> m_navigatorWaits;
  bool m_sharePageOpen = false;
  std::function<void()> m_afterSignInCheck;
  AliveToken m_alive;  // last, so it is the first to go
};
