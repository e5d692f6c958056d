/*
 * Prepares text for speech and keeps the user's voice choices in Preferences. conversational()
 * normalizes the brand name, then applies the speech events, or strips the markup when that fails.
 * initTts() gives a speech handle the default voice and then lays the user's system voice over it.
 * The neural voice is a separate preference that initTts() does not read. Failed preference writes
 * are logged, not returned to the caller.
 */
#include "core/shared/services/tts_voice_standard.h"

#include "core/config/build_settings.h"
#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "core/voice_assist/tts/speech_events/speech_event_processor.h"
#include "core/voice_assist/tts/speech_events/speech_event_settings.h"
#include "core/voice_assist/tts/speech_events/speech_markup.h"

#include <QDebug>
#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>

#include <exception>

namespace {

// A missing key and a stored empty text both come back empty, which the getters below treat as no
// choice.
QString pref(const char* key) {
  return Preferences::instance().getString(QString::fromLatin1(key)).value_or(QString());
}

}  // namespace

// Matches in any letter case, also inside longer words: "HALVIX" becomes "Halvix" for "en-US" and
// the Persian spelling for "fa-IR".
QString TtsVoiceStandard::normalizeBrand(const QString& text, const QString& languageTag) {
  static const QRegularExpression name(QStringLiteral("halvix"), QRegularExpression::CaseInsensitiveOption);
  if (!text.contains(name)) return text;
  QString out = text;
  out.replace(name, languageTag.startsWith(QLatin1String("fa")) ? QStringLiteral("هالویکس") : QStringLiteral("Halvix"));
  return out;
}

QCoro::Task<QString> TtsVoiceStandard::conversational(QString text, std::optional<QString> languageTag) {
  // A blank tag counts as none. The two fallbacks then differ: the brand name follows
  // defaultLanguage, the speech events follow the system's language.
  const bool given = languageTag && !languageTag->trimmed().isEmpty();
  const QString brandLanguage = given ? languageTag->trimmed() : QString::fromLatin1(defaultLanguage);
  const QString eventsLanguage = given ? languageTag->trimmed() : _platformLanguageTag();
  const QString named = normalizeBrand(text, brandLanguage);
  try {
    const SpeechEventConfig config = co_await SpeechEventSettings::load();
    QString out = SpeechEventProcessor::enhanceToText(named, config, eventsLanguage);
    co_return out;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[TtsVoiceStandard] speech events not applied:" << e.what();
  }
  // Starts from `named`, so the brand spelling survives when the events could not be applied.
  QString stripped = stripSpeechMarkup(named);
  co_return stripped;
}

// Name and locale count only as a pair; with either one empty there is no user voice.
std::optional<std::pair<QString, QString>> TtsVoiceStandard::getUserVoice() {
  const QString name = pref(userVoiceNamePreference);
  const QString locale = pref(userVoiceLocalePreference);
  if (name.isEmpty() || locale.isEmpty()) return std::nullopt;
  return std::make_pair(name, locale);
}

void TtsVoiceStandard::setUserVoice(const QString& name, const QString& locale) {
  Preferences& p = Preferences::instance();
  if (!p.setString(QString::fromLatin1(userVoiceNamePreference), name) ||
      !p.setString(QString::fromLatin1(userVoiceLocalePreference), locale)) {
    qDebug() << "[TtsVoiceStandard] the chosen system voice could not be stored";
  }
}

void TtsVoiceStandard::clearUserVoice() {
  if (!Preferences::instance().removeAll(
          {QString::fromLatin1(userVoiceNamePreference), QString::fromLatin1(userVoiceLocalePreference)})) {
    qDebug() << "[TtsVoiceStandard] the chosen system voice could not be removed";
  }
}

std::optional<QString> TtsVoiceStandard::getNeuralVoice() {
  const QString id = pref(neuralVoicePreference);
  if (id.isEmpty()) return std::nullopt;
  return id;
}

void TtsVoiceStandard::setNeuralVoice(const QString& voiceId) {
  Preferences& p = Preferences::instance();
  const QString key = QString::fromLatin1(neuralVoicePreference);
  // An empty id means no choice, so the key is removed instead of storing empty text.
  if (!(voiceId.isEmpty() ? p.remove(key) : p.setString(key, voiceId))) {
    qDebug() << "[TtsVoiceStandard] the chosen neural voice could not be stored";
  }
}

QString TtsVoiceStandard::defaultPersianVoice() {
  return BuildSettings::instance().string(QStringLiteral("ttsDefaultPersianVoice")).trimmed();
}

// Cuts the locale prefix and the "Neural" ending (6 letters): "fa-IR-ExampleNeural" gives
// "Example". An id with neither part comes back unchanged.
QString TtsVoiceStandard::defaultPersianGivenName() {
  QString id = defaultPersianVoice();
  static const QRegularExpression locale(QStringLiteral("^[A-Za-z]{2,3}-[A-Za-z]{2}-"));
  id.remove(locale);
  if (id.endsWith(QLatin1String("Neural"))) id.chop(6);
  return id;
}

// The default comes first, so the handle has been given a voice before the user's choice is tried.
// An error in the default part reaches the caller; one in the user's part is only logged. The
// handle must outlive the task, which holds it by reference.
QCoro::Task<> TtsVoiceStandard::initTts(SystemSpeechHandle& handle) {
  co_await handle.setLanguage(QString::fromLatin1(defaultLanguage));
  QVariantMap persian;
  persian.insert(QStringLiteral("name"), defaultPersianVoice());
  persian.insert(QStringLiteral("locale"), QString::fromLatin1(defaultLanguage));
  co_await handle.setVoice(persian);
  const auto user = getUserVoice();
  if (!user) co_return;
  try {
    co_await handle.setLanguage(user->second);
    QVariantMap voice;
    voice.insert(QStringLiteral("name"), user->first);
    voice.insert(QStringLiteral("locale"), user->second);
    co_await handle.setVoice(voice);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[TtsVoiceStandard] the chosen system voice was not set:" << e.what();
  }
}

// Turns a name such as "fa_IR" into the tag "fa-IR"; the C locale names no real language and gives
// an empty tag.
QString TtsVoiceStandard::_platformLanguageTag() {
  const QLocale system = QLocale::system();
  if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage) return {};
  return system.name().replace(u'_', u'-');
}
