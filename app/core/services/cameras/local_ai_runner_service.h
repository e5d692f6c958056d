#pragma once

// The local camera AI runner. It comes with the cameras and vision
// services; the splash asks for it once per account.

#include "core/app_root/account_session.h"

class LocalAiRunnerService {
public:
  explicit LocalAiRunnerService(AccountSession::Key) {}
  static LocalAiRunnerService& instance() { return AccountSession::current().get<LocalAiRunnerService>(); }
  // Asked once per account, again when forced. Nothing runs in this build:
  // the request is only counted, and the runner never reads as started.
  void startIfNeeded(bool force = false) {
    if (m_requested && !force) return;
    m_requested = true;
    ++m_requests;
  }
  bool isStarted() const { return false; }
  int startRequests() const { return m_requests; }

private:
  bool m_requested = false;
  int m_requests = 0;
};
