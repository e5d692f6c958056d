#include "platform/backend_client.h"

#include "core/config/build_settings.h"

namespace {
std::unique_ptr<BackendClient>& backendClientInstance() {
  static std::unique_ptr<BackendClient> client;
  return client;
}
}  // namespace

QCoro::Task<> BackendClient::start() {
  m_started = true;
  co_return;
}

QString BackendClient::projectId() const { return BuildSettings::instance().string("backendProjectId"); }

BackendClient& BackendClient::instance() {
  auto& c = backendClientInstance();
  if (!c) c = std::make_unique<BackendClient>();
  return *c;
}

void BackendClient::setInstance(std::unique_ptr<BackendClient> client) { backendClientInstance() = std::move(client); }
