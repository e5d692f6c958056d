/*
 * Keeps, for each AI provider, the offered models, the chosen model, the connection mode and an
 * account id, and turns one provider's choices into the selection that is saved. The state starts
 * from built-in options; load() lays the catalogue over them and then the saved selection. That
 * order matters, because the saved model is matched against the final list. The changed signal is
 * sent when loading ends and around a save, while the plain setters send none.
 */
#include "features/settings/presentation/screens/ai_platform_connection_controller.h"

#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_model_ids.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/services/ai_platform/ai_provider_api.h"

#include <QPointer>

#include <algorithm>

#include <exception>

AiPlatformConnectionController::AiPlatformConnectionController(QObject* parent)
    : QObject(parent), m_options(aiProviderOptions()) {
  // Gives each option an entry in all three maps, starting in managed mode with its first
  // suggested model. value(0) yields an empty string when there are no suggestions, where first()
  // would not be allowed. Accounts get no entry until one is known.
  for (const AiProviderOption& o : m_options) {
    m_modelsByProvider.insert(o.id, o.suggestedModels);
    m_modeByProvider.insert(o.id, ConnectionMode::managed);
    m_modelByProvider.insert(o.id, o.suggestedModels.value(0));
  }
}

QString AiPlatformConnectionController::qualify(const QString& providerId, const QString& modelId) {
  return AiModelIds::qualify(providerId, modelId);
}

QString AiPlatformConnectionController::display(const QString& id) { return AiModelIds::display(id); }

QStringList AiPlatformConnectionController::providerIds() const {
  QStringList ids;
  for (const AiProviderOption& o : m_options) ids << o.id;
  return ids;
}

QString AiPlatformConnectionController::displayName(const QString& id) const {
  for (const AiProviderOption& o : m_options)
    if (o.id == id) return o.displayName;
  // An id outside the options is shown as it is.
  return id;
}

// The model map doubles as the set of known providers: the constructor fills it, and the merges
// below check here before they write to it.
bool AiPlatformConnectionController::isOption(const QString& id) const { return m_modelsByProvider.contains(id); }

// A missing account and an empty one look the same to callers: no value.
std::optional<QString> AiPlatformConnectionController::accountFor(const QString& id) const {
  const QString account = m_accountByProvider.value(id);
  if (account.isEmpty()) return std::nullopt;
  return account;
}

void AiPlatformConnectionController::setModel(const QString& id, const QString& model) {
  m_modelByProvider.insert(id, model);
}

void AiPlatformConnectionController::setMode(const QString& id, ConnectionMode mode) {
  m_modeByProvider.insert(id, mode);
}

// Clearing the text removes the entry, so no empty account is stored.
void AiPlatformConnectionController::setAccount(const QString& id, const QString& text) {
  if (text.isEmpty())
    m_accountByProvider.remove(id);
  else
    m_accountByProvider.insert(id, text);
}

AiPlatformSelection AiPlatformConnectionController::buildSelection(const QString& id) const {
  AiPlatformSelection s;
  // The mode decides more than the source: in managed mode a stored account is left out of the
  // selection but stays in the map, ready if the user switches back.
  const bool byo = modeFor(id) == ConnectionMode::byo;
  s.source = byo ? QStringLiteral("byo") : QStringLiteral("managed");
  s.providerId = id;
  s.modelId = qualify(id, selectedModel(id));
  // Only an own-key hop names an account.
  if (byo) s.accountId = accountFor(id).value_or(QString());
  s.useDeviceControl = true;
  return s;
}

// Replaces the model lists of known providers. Empty lists are skipped, which keeps the built-in
// suggestions and makes list.first() valid. The chosen model survives if an entry has the same
// display form: with B chosen, a new list A, B keeps B, while A, C moves the choice to A.
void AiPlatformConnectionController::applyCatalogModels(const QList<std::pair<QString, QStringList>>& models) {
  for (const auto& [id, list] : models) {
    if (!isOption(id) || list.isEmpty()) continue;
    m_modelsByProvider.insert(id, list);
    const QString chosen = selectedModel(id);
    bool kept = false;
    if (!chosen.isEmpty()) {
      const QString shown = display(chosen);
      for (const QString& m : list) kept = kept || display(m) == shown;
    }
    if (!kept) m_modelByProvider.insert(id, list.first());
  }
}

// Without a selection, or with a provider that is not an option, nothing changes and the defaults
// stand.
void AiPlatformConnectionController::applySelection(const std::optional<AiPlatformSelection>& selection) {
  if (!selection || !selection->providerId || !isOption(*selection->providerId)) return;
  const QString id = *selection->providerId;
  m_activeProviderId = id;
  // Anything other than "byo" is read as managed.
  m_modeByProvider.insert(id, selection->source == u"byo" ? ConnectionMode::byo : ConnectionMode::managed);
  const QString modelId = selection->modelId.value_or(QString());
  if (!modelId.isEmpty()) {
    const QString shown = display(modelId);
    QStringList& list = m_modelsByProvider[id];
    const auto same = [&](const QString& m) { return display(m) == shown; };
    // A saved model the catalogue no longer lists stays offered, first.
    if (std::none_of(list.cbegin(), list.cend(), same)) list.prepend(modelId);
    // Stores the list's own spelling of the id, not the saved one, so that the choice equals an
    // entry on offer.
    for (const QString& m : list)
      if (same(m)) {
        m_modelByProvider.insert(id, m);
        break;
      }
  }
  const QString account = selection->accountId.value_or(QString());
  if (!account.isEmpty()) m_accountByProvider.insert(id, account);
}

// The two requests have separate try blocks, so a failed catalogue does not keep the saved
// selection from being read. The object may be destroyed during either wait, hence a check after
// each one and again after each catch.
QCoro::Task<> AiPlatformConnectionController::load() {
  QPointer<AiPlatformConnectionController> self(this);
  try {
    const QList<AiProviderInfo> catalog = co_await AiProviderApi::catalog();
    if (!self) co_return;
    QList<std::pair<QString, QStringList>> models;
    for (const AiProviderInfo& info : catalog) {
      if (info.suggestedModels.isEmpty()) continue;
      // If the catalogue names a provider twice, the later non-empty list wins.
      auto at = std::find_if(models.begin(), models.end(), [&](const auto& e) { return e.first == info.id; });
      if (at != models.end())
        at->second = info.suggestedModels;
      else
        models.append({info.id, info.suggestedModels});
    }
    if (!models.isEmpty()) applyCatalogModels(models);
  } catch (const std::exception&) {
    // The built-in suggestions stay.
    AppErrors::reportCaught(QStringLiteral("ai_connection.catalog"));
  }
  if (!self) co_return;
  try {
    const AiPlatformSelection selection = co_await AiPlatformApi::getSelection();
    if (!self) co_return;
    applySelection(selection);
  } catch (const std::exception&) {
    // No saved selection: every provider shows its defaults.
    AppErrors::reportCaught(QStringLiteral("ai_connection.selection"));
  }
  if (!self) co_return;
  // Reached after failures too, so the loading state ends either way.
  m_loading = false;
  Q_EMIT changed();
}

// `id` is taken by value because the coroutine still needs it after the wait, when a caller's
// string might be gone. Missing input is reported before the busy check, and one running save
// blocks a second for any provider.
QCoro::Task<AiPlatformConnectionController::SaveOutcome> AiPlatformConnectionController::save(QString id) {
  if (needsAccount(id)) co_return SaveOutcome::needsAccount;
  if (!canSave(id)) co_return SaveOutcome::needsModel;
  if (m_savingId) co_return SaveOutcome::failed;
  QPointer<AiPlatformConnectionController> self(this);
  m_savingId = id;
  Q_EMIT changed();
  // Built before the wait, so edits made while the request runs do not alter what is being sent.
  const AiPlatformSelection selection = buildSelection(id);
  bool ok = false;
  try {
    ok = co_await AiPlatformApi::saveSelection(selection);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_connection.save"));
    ok = false;
  }
  if (!self) co_return SaveOutcome::failed;
  // The active provider changes only once the service has accepted the selection. m_savingId is
  // cleared before the signal so that listeners see the save as finished.
  if (ok) m_activeProviderId = id;
  m_savingId.reset();
  Q_EMIT changed();
  co_return ok ? SaveOutcome::saved : SaveOutcome::failed;
}
