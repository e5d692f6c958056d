#pragma once

// What the app's link service does for a feature that handles links of its
// own (a call, a shortcut, a payment's return): whether the app is ready for
// screens, who is signed in, a question to the user, a snack bar, a route
// that waits for readiness. A module registers the links it takes; the link
// service asks it for each link of that kind.

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

// What the service asks the user before it acts on a link.
struct LinkConfirmation {
  enum class Kind { call, videoCall, shortcut };
  Kind kind = Kind::call;
  QString title;
  QString body;
  QString confirmLabel;
};

class AppLinkActions {
public:
  virtual ~AppLinkActions() = default;

  // The first route is in place: a link may push screens now.
  virtual bool isReady() const = 0;
  // The signed-in user's id, trimmed; empty when signed out or unreadable.
  virtual QCoro::Task<QString> signedInUserId() = 0;
  // Runs `replay` once an account signs in (only the latest few wait).
  virtual void waitForSignIn(std::function<void()> replay) = 0;
  // Yes or no from the user.
  virtual QCoro::Task<bool> confirm(LinkConfirmation request) = 0;
  // A short note in the app's snack bar.
  virtual void showMessage(const QString& text) = 0;
  // Opens `route` once the app is ready; it waits as the one route a link
  // left, and a newer one replaces it.
  virtual void openWhenReady(const QString& route) = 0;
};

// The signed-in user's id, trimmed, as links ask for it; empty when signed
// out or unreadable (the failure reported).
QCoro::Task<QString> linkSignedInUserId();

// A feature's handling of one link. The service outlives every handling.
using AppLinkHandle = std::function<QCoro::Task<>(QUrl link, AppLinkActions& links)>;
