#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

// The process-wide owner of calls. The calls engine comes with its own
// subsystem; this holds what the shell calls: start after a sign-in, and
// drop the hub before the signed-in account changes.

class CallUnavailableError : public std::runtime_error {
public:
  CallUnavailableError() : std::runtime_error("calls are not available in this build") {}
};

class CallManager {
public:
  static CallManager& instance();
  // Connects the call hub for the signed-in account; repeated calls are harmless.
  void initialize();
  // Starts a call to `peerUserId`. The calls engine is not built yet: this
  // fails with CallUnavailableError, never pretends a call started.
  QCoro::Task<> startCall(QString peerUserId, bool video);
  // Ends a call in progress locally and drops the hub connection.
  void reconnectForAccountSwitch();

  bool isInitialized() const { return m_initialized; }
  int initializeCount() const { return m_initializeCount; }
  void resetForTests() { *this = CallManager(); }

private:
  bool m_initialized = false;
  int m_initializeCount = 0;
};
