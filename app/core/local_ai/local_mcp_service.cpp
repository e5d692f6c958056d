#include "core/local_ai/local_mcp_service.h"

#include "core/runtime/service_owner.h"
#include "l10n/app_localizations.h"

namespace {
// Process-wide: one preparation of the one server runs at a time.
bool& localMcpPreparing() { return AppRoot::current().value<struct LocalMcpPreparingTag, bool>(); }
}  // namespace

ValueNotifier<LocalMcpStatus>& LocalMcpService::status() {
  // Process-wide: one server for the computer.
  return AppRoot::current().value<struct LocalMcpStatusTag, ValueNotifier<LocalMcpStatus>>();
}

QCoro::Task<bool> LocalMcpService::ensureReady(Progress progress) {
  if (localMcpPreparing()) co_return false;
  LocalMcpStatus next = status().value();
  next.installed = false;
  next.running = false;
  next.url.reset();
  next.busy.clear();
  next.error = AppLocalizations::of(nullptr).localMcpNotAvailable();
  status().setValue(next);
  if (progress) progress(QStringLiteral("error"), next.error);
  co_return false;
}

QCoro::Task<> LocalMcpService::stop() {
  Preferences::instance().remove(QString::fromLatin1(activePreference));
  LocalMcpStatus next = status().value();
  next.running = false;
  next.url.reset();
  next.authMode = QStringLiteral("api-verify");
  status().setValue(next);
  co_return;
}
