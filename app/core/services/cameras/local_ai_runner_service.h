#pragma once

// The local camera AI runner. It comes with the cameras and vision
// subsystem; the splash starts it once per run.

class LocalAiRunnerService {
public:
  static LocalAiRunnerService& instance() {
    static LocalAiRunnerService service;
    return service;
  }
  // Once per run, again when forced.
  void startIfNeeded(bool force = false) {
    if (m_started && !force) return;
    m_started = true;
    ++m_starts;
  }
  bool isStarted() const { return m_started; }
  int startCount() const { return m_starts; }
  void resetForTests() { *this = LocalAiRunnerService(); }

private:
  bool m_started = false;
  int m_starts = 0;
};
