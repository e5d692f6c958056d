#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

// Incoming app links and deep links. Start-up initialises the service; the
// splash marks the app ready once it has routed, which replays the links
// that had to wait for a navigator.
class AppLinkService {
public:
  static AppLinkService& instance();
  void initialize() { m_initialized = true; }
  bool isInitialized() const { return m_initialized; }

  // Ready for the rest of the run; what waited runs after the next frame, in order.
  void markAppReady();
  bool isReady() const { return m_ready; }
  // Runs `replay` at once when ready, else when markAppReady comes.
  void whenReady(std::function<void()> replay);

  // Every completed sign-in re-checks what waits for a signed-in user: a
  // QR approval kept until the sign-in, after the next frame.
  void recheckSharedContent();
  int recheckCount() const { return m_recheckCount; }

  void resetForTests();

private:
  // Approves a QR sign-in put aside for the sign-in, once the user confirmed
  // it for the account that just signed in.
  QCoro::Task<> resumePendingQrApproval();

  bool m_initialized = false;
  bool m_ready = false;
  int m_recheckCount = 0;
  bool m_resumingQr = false;
  std::vector<std::function<void()>> m_held;
};
