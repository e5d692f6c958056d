#pragma once

// Incoming app links and deep links. Start-up only initialises the service.
class AppLinkService {
public:
  static AppLinkService& instance();
  void initialize() { m_initialized = true; }
  bool isInitialized() const { return m_initialized; }

private:
  bool m_initialized = false;
};
