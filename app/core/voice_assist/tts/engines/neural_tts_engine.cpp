/*
 * Speaks text with the neural voices installed in a voice store and describes those voices for
 * display. speak takes the caller's voice or picks one through listVoices, checks with the store
 * that it is installed and hands the text over. Standard exceptions from the store end here in a
 * debug line, so callers see false, an empty list or a plain return. describeNeuralVoice turns a
 * bare voice id into a name, locale and gender.
 */
#include "core/voice_assist/tts/engines/neural_tts_engine.h"

#include "core/design_system/halvix_texts.h"
#include "core/shared/services/tts_voice_standard.h"
#include "core/voice_assist/tts/engines/sherpa_tts.h"
#include "core/voice_assist/tts/speech_events/tts_language.h"
#include "l10n/keys/neural.h"

#include <QDebug>

#include <exception>

// A store given to the engine wins; otherwise the process-wide SherpaTts serves.
NeuralVoiceStore& NeuralTtsEngine::store() { return m_given ? *m_given : SherpaTts::instance(); }

// True means the store reported a start. Blank text, no voice for the language, a voice that is
// not installed and a thrown error all give false.
QCoro::Task<bool> NeuralTtsEngine::speak(QString text, std::optional<QString> locale, std::optional<QString> voiceId) {
  if (text.trimmed().isEmpty()) co_return false;
  try {
    QString voice = voiceId.value_or(QString());
    if (voice.isEmpty()) {
      const QString key = foldTtsLanguage(locale);
      const QList<TtsVoice> voices = co_await listVoices();
      for (const TtsVoice& v : voices) {
        // The first match in the store's order wins, and without a language that is simply the
        // first installed voice. Both sides are folded so that they compare in the same form.
        if (key.isEmpty() || foldTtsLanguage(v.locale) == key) {
          voice = v.id;
          break;
        }
      }
      if (voice.isEmpty()) co_return false;
    }
    // Needed for an id given by the caller, which has not been through the installed list.
    const bool installed = co_await store().isInstalled(voice);
    if (!installed) co_return false;
    const bool started = co_await store().speak(voice, text);
    co_return started;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[NeuralTtsEngine] speak failed:" << e.what();
  }
  co_return false;
}

QCoro::Task<> NeuralTtsEngine::stop() {
  try {
    co_await store().stop();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[NeuralTtsEngine] stop failed:" << e.what();
  }
}

// Only stops the speech; the store may be the shared one and is left in place.
QCoro::Task<> NeuralTtsEngine::dispose() { co_await stop(); }

QCoro::Task<QList<TtsVoice>> NeuralTtsEngine::listVoices() {
  try {
    const QStringList ids = co_await store().listInstalledIds();
    QList<TtsVoice> voices;
    for (const QString& id : ids) voices.append(describeNeuralVoice(id));
    co_return voices;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[NeuralTtsEngine] listVoices failed:" << e.what();
  }
  // With no voices to choose from, speak without a voice id then answers false.
  co_return QList<TtsVoice>();
}

TtsVoice describeNeuralVoice(const QString& voiceId) {
  struct Known {
    const char* id;
    QString name;
    const char* locale;
    const char* gender;
  };
  // The given names stay as they are; what they are said in is the user's language.
  const AppLocalizations& t = HalvixTexts::current();
  // Built on every call rather than kept static, so the names follow the language in use now.
  const Known known[] = {
      {"sherpa-fa-amir", t.text(tx::neuralVoicePersianMale, QStringLiteral("Amir")), "fa-IR", "Male"},
      {"sherpa-fa-gyro", t.text(tx::neuralVoicePersianMale, TtsVoiceStandard::defaultPersianGivenName()), "fa-IR", "Male"},
      {"sherpa-fa-ganji", t.text(tx::neuralVoicePersianMale, QStringLiteral("Kourosh")), "fa-IR", "Male"},
      {"sherpa-en-ryan", t.text(tx::neuralVoiceEnglishUsMale, QStringLiteral("Ryan")), "en-US", "Male"},
      {"sherpa-en-amy", t.text(tx::neuralVoiceEnglishUsFemale, QStringLiteral("Amy")), "en-US", "Female"},
      {"sherpa-en-lessac", t.text(tx::neuralVoiceEnglishUsNeutral, QStringLiteral("Alex")), "en-US", nullptr},
      {"sherpa-en-cori", t.text(tx::neuralVoiceEnglishUkFemale, QStringLiteral("Cori")), "en-GB", "Female"},
  };
  for (const Known& k : known) {
    if (voiceId == QLatin1String(k.id)) {
      // A null gender in the table becomes nullopt, as for "sherpa-en-lessac".
      return TtsVoice{voiceId, k.name, QString::fromLatin1(k.locale),
                      k.gender ? std::optional<QString>(QString::fromLatin1(k.gender)) : std::nullopt, true};
    }
  }
  const QStringList parts = voiceId.split(u'-');
  // An id outside the table is read by its parts: "sherpa-de-max-low" gives the name "Max low" and
  // the locale "de".
  if (parts.size() >= 3 && parts.front() == "sherpa") {
    QString name = parts.mid(2).join(u' ');
    // An id ending in a dash, such as "sherpa-de-", still has three parts but an empty name, which
    // has no first letter to raise.
    if (!name.isEmpty()) name[0] = name.at(0).toUpper();
    return TtsVoice{voiceId, t.text(tx::neuralVoiceOther, name), parts.at(1).toLower(), std::nullopt, true};
  }
  // Any other id is shown as it stands, with no locale or gender.
  return TtsVoice{voiceId, voiceId, QString(), std::nullopt, true};
}
