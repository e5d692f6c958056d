#pragma once

// The product configuration of this build and the addresses derived from it.

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

enum class AppType { app, orvane };

struct AppConfig {
  AppType appType = AppType::app;
  QString displayName;
  QString urlScheme;
  QString appGroup;

  static AppConfig app();
  // The process-wide configuration, made from app() on first use.
  static const AppConfig& current();
  static void setCurrent(const AppConfig& config);

  // The realtime voice provider's API host and the one STUN server of its
  // connection (empty: none). Build settings only: nothing the backend or a
  // model sends changes them.
  static QString realtimeApiHost();
  static QString realtimeStunServer();
};

QString activePaymentReturnScheme();
QString paymentReturnUrl();
std::optional<QString> subscriptionReturnUrl();
QString authRedirectSchemeFor(AppType type);
QString activeAuthRedirectScheme();
QString activeAuthRedirectUri();
bool isAuthRedirectCallback(const QUrl& url);
QString activeGithubMobileClientId();
// "offline_login.html" in the app's documents folder when it exists.
QCoro::Task<std::optional<QString>> getOfflineHtmlPath();
