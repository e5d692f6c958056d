#pragma once

// Speech recognition for one owner (a conversation, the overlay,
// hold-to-talk): each owner makes its own service. The engine kinds are
// tried in the user's saved order.

#include "features/voice_ai/speech/stt_engine.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VoiceSttService {
public:
  using EngineFactory = std::function<std::unique_ptr<SttEngine>(SttEngineKind)>;
  using TextListener = std::function<void(const QString& text)>;
  using ErrorListener = std::function<void(const QString& error)>;

  static constexpr const char* enginePreference = "voiceAssist.sttEngine";
  static constexpr const char* localePreference = "voiceAssist.sttLocale";
  static constexpr const char* priorityPreference = "voiceAssist.sttPriority";

  VoiceSttService();
  explicit VoiceSttService(EngineFactory factory);
  ~VoiceSttService();
  VoiceSttService(const VoiceSttService&) = delete;
  VoiceSttService& operator=(const VoiceSttService&) = delete;

  // `buildEngine`.
  static EngineFactory standardEngineFactory();

  // Hears only through engines on this computer: the cloud family is never
  // built, whatever the order says (always-on listening).
  void keepOnThisComputer();

  SttEngineKind engineKind() const { return m_kind; }
  // The order the engines are tried in: the stored order with every
  // available family it lacks appended (system, whisperCli, then the cloud
  // while someone is signed in); read once, then only the setters change it.
  QCoro::Task<std::vector<SttEngineKind>> priority();
  // Replaces the order as given (nothing appended) and stores it; every
  // engine is released.
  void setPriority(std::vector<SttEngineKind> order);
  std::optional<QString> preferredLocale();
  void setPreferredLocale(std::optional<QString> locale);
  // The preferred locale, else the platform's language tag, else "".
  QString effectiveLocaleId();
  // Limits what the recogniser listens for to these phrases (commands);
  // empty for free speech.
  void setPhrases(QStringList phrases) { m_phrases = std::move(phrases); }
  // Engines that can spot phrases inside any speech listen only for these
  // (the wake word); the others hear as usual.
  void setKeyphrases(QStringList phrases) { m_keyphrases = std::move(phrases); }

  // Makes an engine ready: the current one, else the first of the saved
  // order that gets ready. `onError` hears the last error when none does.
  QCoro::Task<bool> ensureReady(ErrorListener onError = ErrorListener());
  // Listens in `localeId` (the preferred locale when absent); tries the next
  // usable engine once when the current one cannot listen. Completes once
  // listening has started; throws when no engine could start.
  QCoro::Task<> listen(TextListener onFinal, TextListener onPartial, std::optional<QString> localeId = std::nullopt);
  // Puts `kind` first in the order and stores both; every engine is released.
  void setEngineKind(SttEngineKind kind);
  void stop();
  // Ends listening; the final result of what was said still arrives.
  void finish();
  // Drops the recognition under way; nothing more arrives.
  void cancel() { stop(); }
  void dispose();
  // Whether an engine listens: from a started `listen` until a stop, a
  // finish, a new engine kind or the release.
  bool isListening() const { return m_listening && m_engine != nullptr; }

private:
  void loadSavedKind();
  // The order from the stored list and the families available now.
  std::vector<SttEngineKind> orderFromPreferences() const;
  void dropEngines();
  QString localeFor(const std::optional<QString>& localeId);

  EngineFactory m_factory;
  SttEngineKind m_kind = SttEngineKind::system;
  std::optional<std::vector<SttEngineKind>> m_priority;
  bool m_localOnly = false;
  std::unique_ptr<SttEngine> m_engine;
  bool m_engineReady = false;
  bool m_kindLoaded = false;
  bool m_localeLoaded = false;
  std::optional<QString> m_preferredLocale;
  QStringList m_phrases;
  QStringList m_keyphrases;
  bool m_disposed = false;
  bool m_listening = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
