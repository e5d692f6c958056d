/*
 * Runs the load, save and clear steps of the local AI settings as coroutines over the scope's
 * token store and preferences. The token flags change only once the awaited store calls have
 * succeeded, while an exception goes through one shared failure path. Outcomes leave through the
 * changed and message signals, so a listener reads the getters again after changed. The controller
 * can be destroyed during an await, so each coroutine holds a guarded pointer and checks it before
 * touching members again.
 */
#include "features/local_ai/presentation/local_ai_settings_controller.h"

#include "core/local_ai/download_integrity.h"
#include "core/observability/app_errors.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "l10n/keys/local.h"

#include <exception>

namespace localai {

LocalAiSettingsController::LocalAiSettingsController(LocalAiScope& scope, QObject* parent)
    : QObject(parent), m_scope(&scope) {}

void LocalAiSettingsController::setBusy(bool busy) {
  m_busy = busy;
  Q_EMIT changed();
}

// Called from catch handlers, while the exception is still current. Busy is cleared before changed
// goes out, so listeners already read the idle state.
void LocalAiSettingsController::failed(const char* site) {
  AppErrors::reportCaught(QString::fromLatin1(site));
  m_busy = false;
  Q_EMIT changed();
  Q_EMIT message(AppLocalizations::of(nullptr).text(tx::localAiStorageFailed));
}

QCoro::Task<> LocalAiSettingsController::load() {
  QPointer<LocalAiSettingsController> self(this);
  if (!m_scope) co_return;
  const HfTokenStorage tokens = m_scope->tokenStorage();
  const LocalAiPrefs prefs = m_scope->prefs();
  try {
    const bool own = co_await tokens.hasOverride();
    const bool any = co_await tokens.isSet();
    const std::optional<QString> url = co_await prefs.getRemoteCatalogUrl();
    if (!self) co_return;
    // The three reads wait in locals until the last one succeeds, so a failure leaves the earlier
    // flags and address as they were.
    m_hasOverride = own;
    m_tokenInEffect = any;
    m_loadedUrl = url.value_or(QString());
    setBusy(false);
  } catch (const std::exception&) {
    if (self) failed("localAi.settings.load");
  }
}

QCoro::Task<bool> LocalAiSettingsController::saveToken(QString text) {
  const QString token = text.trimmed();
  if (token.isEmpty() || !m_scope) co_return false;
  QPointer<LocalAiSettingsController> self(this);
  const HfTokenStorage tokens = m_scope->tokenStorage();
  setBusy(true);
  try {
    co_await tokens.write(token);
  } catch (const std::exception&) {
    if (self) failed("localAi.settings.saveToken");
    co_return false;
  }
  // The token is already stored, so the answer is true even with no controller left to update.
  if (!self) co_return true;
  m_hasOverride = true;
  m_tokenInEffect = true;
  setBusy(false);
  Q_EMIT message(AppLocalizations::of(nullptr).text(tx::localAiTokenSaved));
  co_return true;
}

QCoro::Task<> LocalAiSettingsController::clearToken() {
  if (!m_scope) co_return;
  QPointer<LocalAiSettingsController> self(this);
  const HfTokenStorage tokens = m_scope->tokenStorage();
  setBusy(true);
  bool stillSet = false;
  try {
    co_await tokens.clear();
    // Asked again because a token can stay in effect without the override: hasOverride is then
    // false and tokenInEffect true.
    stillSet = co_await tokens.isSet();
  } catch (const std::exception&) {
    if (self) failed("localAi.settings.clearToken");
    co_return;
  }
  if (!self) co_return;
  m_hasOverride = false;
  m_tokenInEffect = stillSet;
  setBusy(false);
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  Q_EMIT message(stillSet ? t.text(tx::localAiOverrideCleared) : t.text(tx::localAiTokenCleared));
}

QCoro::Task<bool> LocalAiSettingsController::saveUrl(QString text) {
  const QString url = text.trimmed();
  if (!m_scope) co_return false;
  // A catalogue names files to download and folders to keep them in: only over HTTPS.
  if (!url.isEmpty() && !DownloadIntegrity::isHttps(url)) {
    Q_EMIT message(AppLocalizations::of(nullptr).text(tx::localAiRemoteUrlNeedsHttps));
    co_return false;
  }
  QPointer<LocalAiSettingsController> self(this);
  const LocalAiPrefs prefs = m_scope->prefs();
  try {
    co_await prefs.setRemoteCatalogUrl(url);
  } catch (const std::exception&) {
    if (self) failed("localAi.settings.saveUrl");
    co_return false;
  }
  if (!self || !m_scope) co_return true;
  // Follows the write, so a failed save does not invalidate the catalogue.
  m_scope->invalidateCatalogue();
  Q_EMIT message(AppLocalizations::of(nullptr).text(tx::localAiRemoteUrlSaved));
  co_return true;
}

}  // namespace localai
