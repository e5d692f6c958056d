#pragma once

// The operating system's own incoming-call screen, which reports what the
// user did with a call by its id. Linux has none for this app: ending a call
// there fails and no event ever arrives. Tests install one that records and
// reports.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

enum class SystemCallEvent { incoming, start, accept, decline, ended, timeout, connected, callback, toggle, custom, pushToken };

class SystemCallUiUnavailable : public std::runtime_error {
public:
  SystemCallUiUnavailable() : std::runtime_error("the system call screen is not available on this platform") {}
};

class SystemCallUi : public QObject {
  Q_OBJECT
public:
  virtual QCoro::Task<> endCall(QString callId) = 0;

  static SystemCallUi& instance();
  // Null restores the platform's own.
  static void setInstance(std::unique_ptr<SystemCallUi> ui);

Q_SIGNALS:
  // What the user or the system did with the call `callId`.
  void event(SystemCallEvent kind, const QString& callId);
};

// This platform's: ending throws SystemCallUiUnavailable, no event is sent.
class MissingSystemCallUi final : public SystemCallUi {
  Q_OBJECT
public:
  QCoro::Task<> endCall(QString) override;
};
