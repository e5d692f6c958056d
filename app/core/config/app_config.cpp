/*
 * Holds one process-wide configuration and derives the payment and sign-in return addresses from
 * it. Payment addresses use the configured URL scheme, while the sign-in address uses a scheme
 * chosen by app type, so the two follow different fields. The realtime hosts and the GitHub client
 * id come from the build settings instead.
 */
#include "core/config/app_config.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/config/config_process_state.h"

#include <QDir>
#include <QFileInfo>

namespace {
std::optional<AppConfig>& currentConfig() { return ConfigProcessState::instance().currentConfig.get(); }
}  // namespace

AppConfig AppConfig::app() {
  return AppConfig{AppType::app, QStringLiteral("Halvix"), QStringLiteral("halvix"),
                   QStringLiteral("group.com.halvix.shortcuts")};
}

const AppConfig& AppConfig::current() {
  auto& c = currentConfig();
  // The first reader installs app() unless setCurrent came earlier. The returned reference points
  // into the shared value, so a later setCurrent changes what its holder sees.
  if (!c) c = app();
  return *c;
}

void AppConfig::setCurrent(const AppConfig& config) { currentConfig() = config; }

QString AppConfig::realtimeApiHost() { return BuildSettings::instance().string(QStringLiteral("realtimeApiHost")).trimmed(); }

QString AppConfig::realtimeStunServer() {
  return BuildSettings::instance().string(QStringLiteral("realtimeStunServer")).trimmed();
}

QString activePaymentReturnScheme() { return AppConfig::current().urlScheme; }

QString paymentReturnUrl() { return activePaymentReturnScheme() + QStringLiteral("://wallet/topup/return"); }

std::optional<QString> subscriptionReturnUrl() {
  const QString scheme = activePaymentReturnScheme();
  // An empty scheme would give "://plan/checkout/return", which nothing can open, so the caller
  // gets no address.
  if (scheme.isEmpty()) return std::nullopt;
  return scheme + QStringLiteral("://plan/checkout/return");
}

QString authRedirectSchemeFor(AppType type) {
  // The company edition has its own scheme; this build only ever asks for its own.
  return type == AppType::orvane ? QStringLiteral("orvane") : QStringLiteral("halvix");
}

QString activeAuthRedirectScheme() { return authRedirectSchemeFor(AppConfig::current().appType); }

QString activeAuthRedirectUri() { return activeAuthRedirectScheme() + QStringLiteral("://auth"); }

bool isAuthRedirectCallback(const QUrl& url) {
  return url.host() == u"auth" && url.scheme() == activeAuthRedirectScheme();
}

QString activeGithubMobileClientId() {
  AppConfig::current();
  return BuildSettings::instance().string("githubClientId");
}

QCoro::Task<std::optional<QString>> getOfflineHtmlPath() {
  const QString path = QDir(AppPaths::documentsDir()).filePath("offline_login.html");
  if (QFileInfo(path).isFile()) co_return path;
  co_return std::nullopt;
}
