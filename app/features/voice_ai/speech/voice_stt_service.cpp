#include "features/voice_ai/speech/voice_stt_service.h"

#include "core/shared/services/storage/preferences.h"
#include "features/voice_ai/speech/speech_language.h"
#include "features/voice_ai/speech/whisper_cli_stt_engine.h"

#include <QLocale>

#include <algorithm>
#include <stdexcept>
#include <string>

QString sttEngineKindName(SttEngineKind kind) {
  switch (kind) {
    case SttEngineKind::system: return QStringLiteral("system");
    case SttEngineKind::whisper: return QStringLiteral("whisper");
    case SttEngineKind::whisperCli: return QStringLiteral("whisperCli");
  }
  return QStringLiteral("system");
}

std::optional<SttEngineKind> sttEngineKindFromName(const QString& name) {
  for (SttEngineKind kind : {SttEngineKind::system, SttEngineKind::whisper, SttEngineKind::whisperCli})
    if (sttEngineKindName(kind) == name.trimmed()) return kind;
  return std::nullopt;
}

VoiceSttService::VoiceSttService() : VoiceSttService(standardEngineFactory()) {}

VoiceSttService::VoiceSttService(EngineFactory factory) : m_factory(std::move(factory)) {}

VoiceSttService::~VoiceSttService() {
  *m_alive = false;
  dispose();
}

VoiceSttService::EngineFactory VoiceSttService::standardEngineFactory() {
  return [](SttEngineKind kind) -> std::unique_ptr<SttEngine> {
    if (kind == SttEngineKind::system) return createSystemSttEngine();
    if (kind == SttEngineKind::whisperCli) return std::make_unique<WhisperCliSttEngine>();
    return createUnavailableSttEngine(kind);
  };
}

std::optional<QString> VoiceSttService::preferredLocale() {
  if (!m_localeLoaded) {
    m_localeLoaded = true;
    const QString saved = Preferences::instance().getString(QString::fromLatin1(localePreference)).value_or(QString()).trimmed();
    m_preferredLocale = saved.isEmpty() ? std::nullopt : std::optional<QString>(saved);
  }
  return m_preferredLocale;
}

void VoiceSttService::setPreferredLocale(std::optional<QString> locale) {
  const QString trimmed = locale.value_or(QString()).trimmed();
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
  return tag == QLatin1String("C") ? QString() : tag;
}

void VoiceSttService::loadSavedKind() {
  if (m_kindLoaded) return;
  m_kindLoaded = true;
  const auto saved = Preferences::instance().getString(QString::fromLatin1(enginePreference));
  if (const auto kind = saved ? sttEngineKindFromName(*saved) : std::nullopt) {
    m_kind = *kind;
    std::erase(m_priority, *kind);
    m_priority.insert(m_priority.begin(), *kind);
  }
}

std::vector<SttEngineKind> VoiceSttService::priority() const { return m_priority; }

QString VoiceSttService::localeFor(const std::optional<QString>& localeId) {
  const QString given = localeId.value_or(QString()).trimmed();
  return normalizeSttLocaleId(given.isEmpty() ? effectiveLocaleId() : given);
}

QCoro::Task<bool> VoiceSttService::ensureReady(ErrorListener onError) {
  if (m_disposed) co_return false;
  loadSavedKind();
  const std::weak_ptr<bool> alive = m_alive;
  const QString locale = localeFor(std::nullopt);
  if (m_engine && m_engineReady) co_return true;
  // Every engine's reason, the user's own engine first.
  QStringList errors;
  if (!m_engine) m_engine = m_factory(m_kind);
  if (m_engine) {
    const SttReadiness readiness = co_await m_engine->prepare(locale);
    if (alive.expired() || m_disposed) co_return false;
    if (readiness.ready) {
      m_engineReady = true;
      co_return true;
    }
    errors << readiness.error;
  }
  for (SttEngineKind kind : priority()) {
    if (kind == m_kind) continue;
    std::unique_ptr<SttEngine> engine = m_factory(kind);
    if (!engine) continue;
    SttEngine* raw = engine.get();
    const SttReadiness readiness = co_await raw->prepare(locale);
    if (alive.expired() || m_disposed) co_return false;
    if (readiness.ready) {
      m_kind = kind;
      m_engine = std::move(engine);
      m_engineReady = true;
      co_return true;
    }
    if (!errors.contains(readiness.error)) errors << readiness.error;
  }
  if (onError) onError(errors.join(u' '));
  co_return false;
}

QCoro::Task<> VoiceSttService::listen(TextListener onFinal, TextListener onPartial, std::optional<QString> localeId) {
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
    co_await m_engine->listen(locale, m_phrases, listener);
    co_return;
  } catch (const std::exception& e) {
    if (alive.expired() || m_disposed) throw;
    firstError = e.what();
  }
  // The current engine cannot listen: the next usable one, once.
  const SttEngineKind failed = m_kind;
  for (SttEngineKind kind : priority()) {
    if (kind == failed) continue;
    std::unique_ptr<SttEngine> engine = m_factory(kind);
    if (!engine) continue;
    SttEngine* raw = engine.get();
    const SttReadiness readiness = co_await raw->prepare(locale);
    if (alive.expired() || m_disposed) co_return;
    if (!readiness.ready) continue;
    m_kind = kind;
    m_engine = std::move(engine);
    m_engineReady = true;
    co_await m_engine->listen(locale, m_phrases, listener);
    co_return;
  }
  throw std::runtime_error(firstError);
}

void VoiceSttService::setEngineKind(SttEngineKind kind) {
  if (m_engine) m_engine->stop();
  m_engine.reset();
  m_engineReady = false;
  m_kindLoaded = true;
  m_kind = kind;
  std::erase(m_priority, kind);
  m_priority.insert(m_priority.begin(), kind);
  Preferences::instance().setString(QString::fromLatin1(enginePreference), sttEngineKindName(kind));
}

void VoiceSttService::stop() {
  if (m_engine) m_engine->stop();
}

void VoiceSttService::finish() {
  if (m_engine) m_engine->finish();
}

void VoiceSttService::dispose() {
  if (m_disposed) return;
  stop();
  m_disposed = true;
  m_engine.reset();
}
