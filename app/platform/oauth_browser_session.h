#pragma once

// A sign-in that runs in the user's own browser and ends when the browser is
// sent back to the app's scheme. Linux has no system session for this, so
// the app opens the authorisation address with the URL launcher and waits
// for the return link: a second launch forwards it over the single-instance
// socket and the link service hands it here before any routing. A return is
// taken only while a sign-in waits, only for the host "connectors-callback",
// and only once. Owned by the app root (a port; tests install their own).

#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Why a sign-in ended without a return link. The text of a cancellation
// (the user's, or the time-out) holds "cancelled".
class OAuthSessionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What the user sees while the browser is open; `cancel` ends the wait.
class OAuthWaitingUi {
public:
  virtual ~OAuthWaitingUi() = default;
  virtual void show(std::function<void()> cancel) = 0;
  virtual void close() = 0;
};

class OAuthBrowserSession {
public:
  static constexpr const char* callbackHost = "connectors-callback";
  static constexpr Millis timeout{10 * 60 * 1000};

  virtual ~OAuthBrowserSession();

  // Opens `url` (https only) in the browser and completes with the return
  // link of `callbackScheme`. Throws OAuthSessionError: "cancelled" on
  // Cancel, a time-out or a newer sign-in, another text when the address
  // could not be opened.
  virtual QCoro::Task<QUrl> authorize(QUrl url, QString callbackScheme);
  // A return link for the waiting sign-in; false (and nothing happens) when
  // none waits, the link is not its return, or it already got one.
  virtual bool deliverCallback(const QUrl& link);
  // Whether `link` is of the kind this session answers (scheme and host),
  // so the link service keeps it away from routing either way.
  static bool isCallbackLink(const QUrl& link, const QString& scheme);

  bool isPending() const { return m_pending.has_value(); }
  void cancel();

  void setWaitingUi(std::unique_ptr<OAuthWaitingUi> ui);

  static OAuthBrowserSession& instance();
  static void setInstance(std::unique_ptr<OAuthBrowserSession> session);

private:
  struct Pending {
    quint64 id = 0;
    QString scheme;
    Completer<QUrl> done;
    ClockTimer expiry;
  };
  void finish(quint64 id, std::optional<QUrl> link, const char* reason);

  std::optional<Pending> m_pending;
  quint64 m_next = 0;
  std::unique_ptr<OAuthWaitingUi> m_ui;
};
