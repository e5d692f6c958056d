#pragma once

// The one receiver of links that open the app from outside: the app's own
// scheme, the product's web site and the browser's return at the end of a
// browser sign-in. It opens screens by their route, the verification and
// the QR approval pages and invitations itself; the links a feature owns (a
// call, a shortcut, a payment's return, shared content, a sign-in) go to
// the handler its module registered. Links that need a screen and arrive
// before the splash has routed wait, one per kind, and are replayed after
// the next frame once the app is ready.

#include "core/runtime/async.h"
#include "core/shared/services/app_link_actions.h"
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

struct AppLinkPorts {
  // Yes or no; the default shows a dialog over the navigator (no navigator: no).
  std::function<QCoro::Task<bool>(LinkConfirmation)> confirm;
  // The default is the app's snack bar.
  std::function<void(const QString& text)> showMessage;
};

class AppLinkService final : public AppLinkActions {
  friend class AppRoot;
public:
  static constexpr const char* heldLinkDroppedText =
      "A link that came while Halvix was locked was not opened: the account it came to has signed out.";

  static AppLinkService& instance();

  // Once per process: listens to the link source, handles the launch link
  // and starts what the modules start with the links (shared content).
  void initialize();
  bool isInitialized() const { return m_initialized; }

  // Ready for the rest of the run; what waited runs after the next frame, in order.
  void markAppReady();
  bool isReady() const override { return m_ready; }
  // Runs `replay` at once when ready, else after the next frame once markAppReady comes.
  void whenReady(std::function<void()> replay);

  // The open-path whitelist: the route for `rawPath`, or none.
  static std::optional<QString> resolveDeepLinkPath(const QString& rawPath);
  static bool isTabRootRoute(const QString& route);

  // Handles one link as if it had just arrived.
  QCoro::Task<> handleUri(QUrl uri);

  // Every completed sign-in re-checks, after the next frame, what waited
  // for a signed-in user: the modules' re-checks (shared content, a QR
  // approval put aside for the sign-in).
  void recheckSharedContent();
  int recheckCount() const { return m_recheckCount; }

  // What a feature's link handler is given.
  QCoro::Task<QString> signedInUserId() override;
  // An action that needs an account runs once one signs in.
  void waitForSignIn(std::function<void()> replay) override;
  QCoro::Task<bool> confirm(LinkConfirmation request) override;
  void showMessage(const QString& text) override;
  void openWhenReady(const QString& route) override;

  void setSource(std::unique_ptr<AppLinkSource> source);
  void setPorts(AppLinkPorts ports) { m_ports = std::move(ports); }

  static constexpr const char* initialConsumedKey = "app_link_initial_consumed_v1";
  static constexpr qint64 duplicateWindowMs = 3000;
  static constexpr int navigatorWaitFrames = 60;

  ~AppLinkService() override { QObject::disconnect(m_signInWatch); }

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
  void resumeAfterSignIn();

  bool m_initialized = false;
  bool m_ready = false;
  int m_recheckCount = 0;
  std::unique_ptr<AppLinkSource> m_source;
  AppLinkPorts m_ports;
  std::optional<QString> m_queuedOpenPath;
  std::optional<QVariantMap> m_queuedVerify;
  std::optional<QString> m_queuedQr;
  std::vector<std::function<void()>> m_held;
  std::vector<std::function<void()>> m_awaitingSignIn;
  QMetaObject::Connection m_signInWatch;
  QHash<int, Delivered> m_delivered;
  QHash<QString, int> m_navigatorWaits;
};
