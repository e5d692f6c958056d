#pragma once

// The operating system's local notifications (shown, cancelled by an integer
// id, carrying a payload the app reads when one is tapped). Linux has no such
// facility for this app: the default one sets itself up without effect and
// refuses every show and cancel, so callers prepare each notification in full
// and the hand-over fails. Tests install one that records.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

struct LocalNotification {
  int id = 0;
  QString title;
  QString body;
  QJsonObject payload;
  // The longer text of an expanded notification; empty: the body.
  QString expandedText;
  // Off and on times in ms, starting with a pause; empty: none.
  QList<int> vibrationPattern;
  bool operator==(const LocalNotification&) const = default;
};

class LocalNotificationsUnavailable : public std::runtime_error {
public:
  LocalNotificationsUnavailable() : std::runtime_error("local notifications are not available on this platform") {}
};

class LocalNotifications {
public:
  virtual ~LocalNotifications() = default;
  virtual QCoro::Task<> initialize() = 0;
  virtual QCoro::Task<> show(LocalNotification notification) = 0;
  virtual QCoro::Task<> cancel(int id) = 0;
  // False where nothing can be shown at all: every show and cancel would
  // fail, so a caller that only alerts may skip the attempt.
  virtual bool available() const { return true; }

  static LocalNotifications& instance();
  // Null restores the platform's own.
  static void setInstance(std::unique_ptr<LocalNotifications> facility);
};

// This platform's: set-up succeeds, show and cancel throw LocalNotificationsUnavailable.
class MissingLocalNotifications final : public LocalNotifications {
public:
  QCoro::Task<> initialize() override;
  QCoro::Task<> show(LocalNotification) override;
  QCoro::Task<> cancel(int) override;
  bool available() const override { return false; }
};
