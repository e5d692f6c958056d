/*
 * Keeps the started flag and reads the project's identifier from the build settings at each call;
 * the shared client is held by the application root.
 */
#include "platform/backend_client.h"

#include "core/config/build_settings.h"
#include "core/runtime/service_owner.h"

QCoro::Task<> BackendClient::start() {
  m_started = true;
  co_return;
}

QString BackendClient::projectId() const { return BuildSettings::instance().string("backendProjectId"); }

BackendClient& BackendClient::instance() { return AppRoot::current().port<BackendClient, BackendClient>(); }

void BackendClient::setInstance(std::unique_ptr<BackendClient> client) { AppRoot::current().setPort(std::move(client)); }
