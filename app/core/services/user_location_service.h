#pragma once

// The user's location sharing. Start-up only registers it.
class UserLocationService {
public:
  static UserLocationService& instance();
  void initialize() { m_initialized = true; }
  bool isInitialized() const { return m_initialized; }

private:
  bool m_initialized = false;
};
