/*
 * Chooses a speech recognition engine and keeps it for later calls. The kinds are tried in a
 * preferred order, built from the saved list plus defaults, and the first engine whose prepare()
 * succeeds becomes the current one. listen() runs on that engine and moves on to another kind if
 * it throws. The coroutines can be suspended while the service is changed, disposed or destroyed,
 * so after waiting on an order or a prepare() they check a weak pointer first and the disposed
 * flag second, before touching members.
 */
#include "features/voice_ai/speech/voice_stt_service.h"

#include "core/shared/services/storage/preferences.h"
#include "features/voice_ai/speech/backend_cloud_stt_engine.h"
#include "features/voice_ai/speech/speech_language.h"
#include "features/voice_ai/speech/stt_engine_resolver.h"

#include <QLocale>

#include <algorithm>
#include <stdexcept>
#include <string>

// These names are what the preferences store, so changing one makes values saved under the old
// name unreadable.
QString sttEngineKindName(SttEngineKind kind) {
  switch (kind) {
    case SttEngineKind::system: return QStringLiteral("system");
    case SttEngineKind::whisper: return QStringLiteral("whisper");
    case SttEngineKind::whisperCli: return QStringLiteral("whisperCli");
    case SttEngineKind::windowsUwp: return QStringLiteral("windowsUwp");
    case SttEngineKind::backendCloud: return QStringLiteral("backendCloud");
  }
  return QStringLiteral("system");
}

QString sttEngineKindText(SttEngineKind kind) { return QStringLiteral("SttEngineKind.") + sttEngineKindName(kind); }

std::optional<SttEngineKind> sttEngineKindFromName(const QString& name) {
  // Searching through sttEngineKindName keeps both directions in step. The match is
  // case-sensitive, and an unknown name gives nullopt.
  for (SttEngineKind kind : kAllSttEngineKinds)
    if (sttEngineKindName(kind) == name) return kind;
  return std::nullopt;
}

VoiceSttService::VoiceSttService() : VoiceSttService(standardEngineFactory()) {}

VoiceSttService::VoiceSttService(EngineFactory factory) : m_factory(std::move(factory)) {}

VoiceSttService::~VoiceSttService() {
  *m_alive = false;
  dispose();
}

VoiceSttService::EngineFactory VoiceSttService::standardEngineFactory() {
  return [](SttEngineKind kind) { return buildEngine(kind); };
}

void VoiceSttService::keepOnThisComputer() {
  m_localOnly = true;
  // The old factory moves into the new one, which filters its results. The kind is checked twice,
  // before building and on the engine that comes back, since a factory may answer with another
  // kind than it was asked for.
  EngineFactory inner = std::move(m_factory);
  m_factory = [inner](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
    if (kind == SttEngineKind::backendCloud || !inner) return nullptr;
    std::unique_ptr<SttEngine> engine = inner(kind);
    if (engine && engine->kind() == SttEngineKind::backendCloud) return nullptr;
    return engine;
  };
  if (m_engine && m_engine->kind() == SttEngineKind::backendCloud) dropEngines();
}

std::optional<QString> VoiceSttService::preferredLocale() {
  if (!m_localeLoaded) {
    // Set even when nothing is saved, so the preference is read once and "no locale" is remembered
    // too.
    m_localeLoaded = true;
    const QString saved = Preferences::instance().getString(QString::fromLatin1(localePreference)).value_or(QString()).trimmed();
    m_preferredLocale = saved.isEmpty() ? std::nullopt : std::optional<QString>(saved);
  }
  return m_preferredLocale;
}

void VoiceSttService::setPreferredLocale(std::optional<QString> locale) {
  const QString trimmed = locale.value_or(QString()).trimmed();
  // Marks the value as loaded so that a later preferredLocale() does not read over it.
  m_localeLoaded = true;
  if (trimmed.isEmpty()) {
    m_preferredLocale.reset();
    Preferences::instance().remove(QString::fromLatin1(localePreference));
  } else {
    m_preferredLocale = trimmed;
    Preferences::instance().setString(QString::fromLatin1(localePreference), trimmed);
  }
}

QString VoiceSttService::effectiveLocaleId() {
  if (const auto preferred = preferredLocale()) return *preferred;
  const QString tag = QLocale::system().bcp47Name();
  // "C" names no language, so it counts as no locale.
  return tag == QLatin1String("C") ? QString() : tag;
}

void VoiceSttService::loadSavedKind() {
  if (m_kindLoaded) return;
  m_kindLoaded = true;
  const auto saved = Preferences::instance().getString(QString::fromLatin1(enginePreference));
  // A missing or unknown name leaves m_kind at its present value.
  if (const auto kind = saved ? sttEngineKindFromName(*saved) : std::nullopt) m_kind = *kind;
}

std::vector<SttEngineKind> VoiceSttService::orderFromPreferences() const {
  std::vector<SttEngineKind> defaults{SttEngineKind::system, SttEngineKind::whisperCli};
  if (BackendCloudSttEngine::signedIn()) defaults.push_back(SttEngineKind::backendCloud);
  std::vector<SttEngineKind> order;
  const std::optional<QStringList> stored =
      Preferences::instance().getStringList(QString::fromLatin1(priorityPreference));
  // A stored family stays even while it is not available (the signed-out
  // user's cloud, the removed on-device Whisper).
  for (const QString& name : stored.value_or(QStringList()))
    if (const auto kind = sttEngineKindFromName(name); kind && std::find(order.begin(), order.end(), *kind) == order.end())
      order.push_back(*kind);
  for (SttEngineKind kind : defaults)
    if (std::find(order.begin(), order.end(), kind) == order.end()) order.push_back(kind);
  return order;
}

QCoro::Task<std::vector<SttEngineKind>> VoiceSttService::priority() {
  if (!m_priority) {
    const std::weak_ptr<bool> alive = m_alive;
    (void)co_await BackendCloudSttEngine::refreshSignedIn();
    if (alive.expired()) co_return std::vector<SttEngineKind>();
    // Tested again because setPriority() may have stored an order during the wait, and that one
    // must win.
    if (!m_priority) m_priority = orderFromPreferences();
  }
  std::vector<SttEngineKind> order = *m_priority;
  // Erases from the copy only, so the remembered order keeps the cloud entry.
  if (m_localOnly) std::erase(order, SttEngineKind::backendCloud);
  co_return order;
}

void VoiceSttService::setPriority(std::vector<SttEngineKind> order) {
  // Without an engine the next ensureReady() has to walk the new order instead of returning early
  // with the old choice.
  dropEngines();
  QStringList names;
  for (SttEngineKind kind : order) names << sttEngineKindName(kind);
  m_priority = std::move(order);
  Preferences::instance().setStringList(QString::fromLatin1(priorityPreference), names);
}

void VoiceSttService::dropEngines() {
  m_listening = false;
  if (m_engine) m_engine->stop();
  m_engine.reset();
  m_engineReady = false;
}

QString VoiceSttService::localeFor(const std::optional<QString>& localeId) {
  const QString given = localeId.value_or(QString()).trimmed();
  // An explicit locale wins over the saved one, and that over the system's; whichever is used gets
  // normalized.
  return normalizeSttLocaleId(given.isEmpty() ? effectiveLocaleId() : given);
}

QCoro::Task<bool> VoiceSttService::ensureReady(ErrorListener onError) {
  if (m_disposed) co_return false;
  loadSavedKind();
  const std::weak_ptr<bool> alive = m_alive;
  const QString locale = localeFor(std::nullopt);
  if (m_engine && m_engineReady) co_return true;
  // Every engine's reason, in the order they were tried.
  QStringList errors;
  const std::vector<SttEngineKind> order = co_await priority();
  if (alive.expired() || m_disposed) co_return false;
  // Another call may have made an engine ready during the wait.
  if (m_engine && m_engineReady) co_return true;
  // An engine kept from an earlier try is asked again first; otherwise the
  // order alone decides.
  const bool hadEngine = m_engine != nullptr;
  if (m_engine) {
    const SttReadiness readiness = co_await m_engine->prepare(locale);
    if (alive.expired() || m_disposed) co_return false;
    if (readiness.ready) {
      m_engineReady = true;
      co_return true;
    }
    errors << readiness.error;
  }
  for (SttEngineKind kind : order) {
    // The kept engine was already asked above, so its kind is not built a second time.
    if (hadEngine && kind == m_kind) continue;
    std::unique_ptr<SttEngine> engine = m_factory(kind);
    if (!engine) continue;
    // The candidate stays in the local pointer while it prepares. It becomes m_engine only once
    // ready, and is destroyed on the other paths.
    SttEngine* raw = engine.get();
    const SttReadiness readiness = co_await raw->prepare(locale);
    if (alive.expired() || m_disposed) co_return false;
    if (m_engine && m_engineReady) co_return true;
    if (readiness.ready) {
      m_kind = kind;
      m_engine = std::move(engine);
      m_engineReady = true;
      co_return true;
    }
    if (!errors.contains(readiness.error)) errors << readiness.error;
  }
  // Reached only when no engine was ready, so a failure followed by a success is not reported
  // here.
  if (onError) onError(errors.join(u' '));
  co_return false;
}

QCoro::Task<> VoiceSttService::listen(TextListener onFinal, TextListener onPartial, std::optional<QString> localeId) {
  // Inside a coroutine this surfaces when the caller awaits the task.
  if (m_disposed) throw std::runtime_error("speech recognition was released");
  const std::weak_ptr<bool> alive = m_alive;
  const QString locale = localeFor(localeId);
  SttResultListener listener = [onFinal, onPartial](const QString& text, bool final) {
    if (final) {
      if (onFinal) onFinal(text);
    } else if (onPartial) {
      onPartial(text);
    }
  };
  if (!m_engine) {
    const bool ready = co_await ensureReady();
    if (alive.expired() || m_disposed) co_return;
    if (!ready) throw std::runtime_error("no speech engine is ready");
  }
  std::string firstError;
  try {
    m_engine->spotKeyphrases(m_keyphrases);
    co_await m_engine->listen(locale, m_phrases, listener);
    m_listening = true;
    co_return;
  } catch (const std::exception& e) {
    if (alive.expired() || m_disposed) throw;
    // co_await is not allowed inside a handler, so the message is kept and the search for another
    // engine runs after it.
    firstError = e.what();
  }
  // The current engine cannot listen: the next usable one, once.
  const SttEngineKind failed = m_kind;
  const std::vector<SttEngineKind> order = co_await priority();
  if (alive.expired() || m_disposed) co_return;
  for (SttEngineKind kind : order) {
    if (kind == failed) continue;
    std::unique_ptr<SttEngine> engine = m_factory(kind);
    if (!engine) continue;
    SttEngine* raw = engine.get();
    const SttReadiness readiness = co_await raw->prepare(locale);
    if (alive.expired() || m_disposed) co_return;
    if (!readiness.ready) continue;
    // Changes the kind in memory only; the saved choice stays.
    m_kind = kind;
    m_engine = std::move(engine);
    m_engineReady = true;
    m_engine->spotKeyphrases(m_keyphrases);
    // Outside the try block: if this engine throws as well, its error goes to the caller and no
    // further kind is tried.
    co_await m_engine->listen(locale, m_phrases, listener);
    m_listening = true;
    co_return;
  }
  // Reports why the first engine failed, not why the others were unusable.
  throw std::runtime_error(firstError);
}

void VoiceSttService::setEngineKind(SttEngineKind kind) {
  m_kindLoaded = true;
  m_kind = kind;
  // Moves the kind to the front: with system, whisperCli, choosing whisperCli gives whisperCli,
  // system.
  std::vector<SttEngineKind> order = m_priority.value_or(orderFromPreferences());
  std::erase(order, kind);
  order.insert(order.begin(), kind);
  setPriority(std::move(order));
  Preferences::instance().setString(QString::fromLatin1(enginePreference), sttEngineKindName(kind));
}

void VoiceSttService::stop() {
  m_listening = false;
  if (m_engine) m_engine->stop();
}

void VoiceSttService::finish() {
  m_listening = false;
  if (m_engine) m_engine->finish();
}

void VoiceSttService::dispose() {
  if (m_disposed) return;
  // Runs while the engine still exists. Setting m_disposed afterwards makes suspended calls give
  // up when they resume, and a second dispose() return at once.
  stop();
  m_disposed = true;
  m_engine.reset();
}
