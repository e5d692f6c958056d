/*
 * Speaks through one platform handle and turns its exceptions into logged lines and plain answers,
 * so callers see false or an empty list instead of an error. Each text goes through _speak, which
 * stops the current one, applies prosody, language and voice in that order, and then waits for the
 * handle's answer. Settings stay on the handle between texts, which is why resetProsody exists.
 * listVoices turns the platform's loose maps into sorted records and keeps them; _speak uses the
 * same list to find a voice's locale.
 */
#include "core/voice_assist/tts/engines/system_tts_engine.h"

#include "core/shared/services/tts_voice_standard.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <exception>

namespace {

// A missing key gives an empty string, so callers need no separate test for absence.
QString textOf(const QVariantMap& map, const char* key) { return map.value(QString::fromLatin1(key)).toString(); }

// Matches parts of words and respects case, so callers pass lower-case text along with lower-case
// words.
bool containsAny(const QString& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.contains(QLatin1String(w)); });
}

}  // namespace

// Takes ownership of the handle, which must not be null: the methods use it without a check.
SystemTtsEngine::SystemTtsEngine(std::unique_ptr<SystemSpeechHandle> handle) : m_handle(std::move(handle)) {}

QCoro::Task<bool> SystemTtsEngine::speak(QString text, std::optional<QString> locale, std::optional<QString> voiceId) {
  const std::optional<double> none;
  // With neither pitch nor volume given, the handle keeps whatever values it was last set to.
  const bool spoken = co_await _speak(text, locale, voiceId, none, none);
  co_return spoken;
}

QCoro::Task<bool> SystemTtsEngine::_speak(QString text, std::optional<QString> locale, std::optional<QString> voiceId,
                                          std::optional<double> pitch, std::optional<double> volume) {
  if (text.trimmed().isEmpty()) co_return false;
  if (!m_awaitsCompletion) {
    // Set before the await, so a call that arrives meanwhile does not ask again. A failure is not
    // retried either; speech goes on without the setting.
    m_awaitsCompletion = true;
    try {
      co_await m_handle->awaitSpeakCompletion(true);
    } catch (const std::exception& e) {
      qDebug().noquote() << "[SystemTtsEngine] could not wait for completion:" << e.what();
    }
  }
  try {
    co_await m_handle->stop();
    // An inner try, because a text spoken at the wrong pitch beats none. A volume that fails also
    // skips the pitch.
    try {
      if (volume) co_await m_handle->setVolume(*volume);
      if (pitch) co_await m_handle->setPitch(*pitch);
    } catch (const std::exception& e) {
      qDebug().noquote() << "[SystemTtsEngine] prosody not applied:" << e.what();
    }
    QString voiceLocale = locale.value_or(QString());
    const bool hasVoice = voiceId && !voiceId->isEmpty();
    // A voice given without a locale needs one for setVoice; it comes from the voice list, matched
    // by exact id. An unknown id leaves it empty.
    if (hasVoice && voiceLocale.isEmpty()) {
      const QList<TtsVoice> voices = co_await listVoices();
      for (const TtsVoice& v : voices) {
        if (v.id == *voiceId) {
          voiceLocale = v.locale;
          break;
        }
      }
    }
    // Only a locale given by the caller sets the language; one looked up from the voice list goes
    // into the voice map alone.
    if (locale && !locale->isEmpty()) {
      try {
        co_await m_handle->setLanguage(*locale);
      } catch (const std::exception& e) {
        qDebug().noquote() << "[SystemTtsEngine] language not set:" << e.what();
      }
    }
    if (hasVoice) {
      QVariantMap voice;
      voice.insert(QStringLiteral("name"), *voiceId);
      voice.insert(QStringLiteral("locale"), voiceLocale);
      // Not guarded like the language: if the voice is refused, the outer handler answers false
      // and nothing is said, rather than another voice speaking.
      co_await m_handle->setVoice(voice);
    }
    const std::optional<int> answer = co_await m_handle->speak(text);
    // No answer counts as spoken, and so does 1; an answer of 0, for example, gives false.
    co_return !answer || *answer == 1;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[SystemTtsEngine] speak failed:" << e.what();
  }
  co_return false;
}

QCoro::Task<> SystemTtsEngine::resetProsody() {
  try {
    co_await m_handle->setVolume(1.0);
    co_await m_handle->setPitch(1.0);
  } catch (const std::exception& e) {
    // A handle that cannot take prosody keeps what it has; nothing to undo.
    qDebug().noquote() << "[SystemTtsEngine] prosody not reset:" << e.what();
  }
}

QCoro::Task<> SystemTtsEngine::stop() {
  try {
    co_await m_handle->stop();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[SystemTtsEngine] stop failed:" << e.what();
  }
}

QCoro::Task<> SystemTtsEngine::dispose() { co_await stop(); }

QCoro::Task<QList<TtsVoice>> SystemTtsEngine::listVoices() {
  // Only a successful query is kept, even an empty one, and then serves for the engine's lifetime.
  // After a failure the next call asks the platform again.
  if (m_voices) {
    QList<TtsVoice> kept = *m_voices;
    co_return kept;
  }
  try {
    const QVariant answer = co_await m_handle->getVoices();
    QList<TtsVoice> voices;
    // Where each name (in any case) is in `voices`.
    QHash<QString, qsizetype> byName;
    // The exact type is checked too, since canConvert alone also accepts other types that can be
    // turned into a list.
    if (answer.canConvert<QVariantList>() && answer.typeId() == QMetaType::QVariantList) {
      for (const QVariant& element : answer.toList()) {
        if (element.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap record = element.toMap();
        const QString name = textOf(record, "name");
        if (name.isEmpty()) continue;
        // "language" stands in only when the "locale" key is absent; a key that is present but
        // empty stays empty.
        const QString locale = record.contains(QStringLiteral("locale")) ? textOf(record, "locale") : textOf(record, "language");
        TtsVoice voice{name, name, locale, genderOfVoice(record, name), isNaturalVoice(record, name)};
        const auto same = byName.constFind(name.toLower());
        if (same == byName.constEnd()) {
          byName.insert(name.toLower(), voices.size());
          voices.append(voice);
        } else if (voice.natural && !voices.at(*same).natural) {
          voices[*same] = voice;
        }
      }
    }
    // By locale, in plain text order.
    QList<TtsVoice> sorted;
    // Insertion sort with a strict comparison, so voices of one locale keep the platform's order:
    // fr, en, fr becomes en, first fr, second fr.
    for (const TtsVoice& voice : voices) {
      qsizetype at = sorted.size();
      while (at > 0 && voice.locale < sorted.at(at - 1).locale) --at;
      sorted.insert(at, voice);
    }
    m_voices = sorted;
    co_return sorted;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[SystemTtsEngine] listVoices failed:" << e.what();
  }
  co_return QList<TtsVoice>();
}

// Everything is natural until a sign says otherwise: a telling word in the name, a low or normal
// quality, or a voice not installed. A record without a quality therefore counts as natural.
bool SystemTtsEngine::isNaturalVoice(const QVariantMap& voice, const QString& name) {
  if (containsAny(name.toLower(), {"eloquence", "compact", "espeak", "pico", "fallback", "robot"})) return false;
  const QString quality = textOf(voice, "quality").toLower();
  if (quality == "low" || quality == "normal") return false;
  if (textOf(voice, "features").toLower().contains(QLatin1String("notinstalled"))) return false;
  return true;
}

std::optional<QString> SystemTtsEngine::genderOfVoice(const QVariantMap& voice, const QString& name) {
  const QString gender = textOf(voice, "gender").toLower();
  // "female" must be tested first, because it contains "male". The single letters are compared
  // whole, as nearly any word could contain them.
  if (gender.contains(QLatin1String("female")) || gender == "f") return QStringLiteral("Female");
  if (gender.contains(QLatin1String("male")) || gender == "m") return QStringLiteral("Male");
  const QString lower = name.toLower();
  // Reached only when the record does not state a gender; the name is then matched against known
  // given names.
  if (containsAny(lower, {"samantha", "karen", "moira", "tessa", "fiona", "victoria", "allison", "ava", "susan", "zoe",
                          "nicky", "serena", "kate", "martha", "catherine"})) {
    return QStringLiteral("Female");
  }
  const QString persian = TtsVoiceStandard::defaultPersianGivenName().toLower();
  if (containsAny(lower, {"daniel", "alex", "fred", "aaron", "arthur", "oliver", "rishi", "tom", "gordon", "lee", "reed",
                          "ralph", "albert"}) ||
      (!persian.isEmpty() && lower.contains(persian))) {
    return QStringLiteral("Male");
  }
  return std::nullopt;
}
