/*
 * Holds back link replays until the app is ready, then runs them through the post-frame callbacks;
 * once ready, whenReady calls its argument directly. A sign-in schedules the check for a waiting
 * QR approval the same way.
 */
#include "core/shared/services/app_link_service.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/frame_callbacks.h"

#include <utility>

AppLinkService& AppLinkService::instance() {
  static AppLinkService service;
  return service;
}

void AppLinkService::markAppReady() {
  m_ready = true;
  // After the next frame, so the first route is in place underneath.
  auto held = std::exchange(m_held, {});
  // m_held was emptied by the exchange, so a second markAppReady runs nothing twice.
  for (auto& replay : held) FrameCallbacks::instance().addPostFrameCallback(nullptr, std::move(replay));
}

void AppLinkService::whenReady(std::function<void()> replay) {
  if (!replay) return;
  if (m_ready) {
    replay();
    return;
  }
  m_held.push_back(std::move(replay));
}

void AppLinkService::recheckSharedContent() {
  ++m_recheckCount;
  FrameCallbacks::instance().addPostFrameCallback(nullptr, [this] {
    fireAndForget(resumePendingQrApproval(), QStringLiteral("applink.qr_resume"));
  });
}

void AppLinkService::resetForTests() {
  m_ready = false;
  m_recheckCount = 0;
  m_resumingQr = false;
  m_held.clear();
}
