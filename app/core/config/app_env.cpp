/*
 * Keeps the process's endpoints in one AppEnv service, which starts with the production values and
 * is switched as a set by applyEnvFromProject. The signal changed goes out only after all four
 * fields are written, so a listener that reads them back gets values of one environment.
 */
#include "core/config/app_env.h"

#include "core/config/build_settings.h"
#include "core/runtime/service_owner.h"

AppEnv& AppEnv::instance() { return AppRoot::current().get<AppEnv>(); }

namespace {
void loadProductionEnv(bool& staging, QString& api, QString& web, QString& mqtt) {
  const auto& s = BuildSettings::instance();
  staging = false;
  api = s.string("apiBaseUrl");
  web = s.string("webBaseUrl");
  mqtt = s.string("mqttUrl");
}
}  // namespace

AppEnv::AppEnv() { loadProductionEnv(m_isStaging, m_apiBaseUrl, m_webBaseUrl, m_mqttUrl); }

void AppEnv::reset() {
  auto& e = instance();
  loadProductionEnv(e.m_isStaging, e.m_apiBaseUrl, e.m_webBaseUrl, e.m_mqttUrl);
  Q_EMIT e.changed();
}


bool AppEnv::isStaging() { return instance().m_isStaging; }
QString AppEnv::apiBaseUrl() { return instance().m_apiBaseUrl; }
QString AppEnv::webBaseUrl() { return instance().m_webBaseUrl; }
QString AppEnv::mqttUrl() { return instance().m_mqttUrl; }

void applyEnvFromProject(const QString& projectId) {
  const auto& s = BuildSettings::instance();
  // Either sign is enough: with buildEnvironment left empty, a project id such as "my-Staging-1"
  // selects staging, while "halvix-prod" stays on production.
  const bool staging = s.string("buildEnvironment").toLower() == u"staging" || projectId.toLower().contains(u"staging");
  auto& e = AppEnv::instance();
  e.m_isStaging = staging;
  e.m_apiBaseUrl = s.string(staging ? "stagingApiBaseUrl" : "apiBaseUrl");
  e.m_webBaseUrl = s.string(staging ? "stagingWebBaseUrl" : "webBaseUrl");
  e.m_mqttUrl = s.string(staging ? "stagingMqttUrl" : "mqttUrl");
  Q_EMIT e.changed();
}
