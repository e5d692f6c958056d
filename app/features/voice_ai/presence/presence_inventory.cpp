/*
 * Answers which cues a language has and draws one phrase for a chosen act. Thinking and lookup
 * fillers come from a table in this file, found by folded language, while backchannels come from
 * SpeechEventLexicon. capabilitiesFor() tells the policy what it may choose, and pick() then draws
 * from the list realizations() returns. Both read the same two sources, so an act reported as
 * available has a phrase to pick.
 */
#include "features/voice_ai/presence/presence_inventory.h"

#include "features/voice_ai/speech/speech_language.h"

#include <QHash>
#include <QPair>

namespace {

// Thinking fillers, then lookup fillers, by folded language.
const QHash<QString, QPair<QStringList, QStringList>>& phrases() {
  // Built on the first call and kept for the whole run. Each lookup folds the language first, so a
  // new key must be spelled the way foldTtsLanguage() returns it or it is not found.
  static const QHash<QString, QPair<QStringList, QStringList>> table = {
      {"en", {{"one moment", "let me think", "just a second", "bear with me"},
              {"let me check that", "I'm looking that up", "let me have a look"}}},
      {"fa", {{"یه لحظه", "بذارید فکر کنم", "یک ثانیه", "الان می\u200Cگم"},
              {"بذارید چک کنم", "دارم نگاه می\u200Cکنم", "الان می\u200Cبینم"}}},
      {"es", {{"un momento", "déjame pensar", "un segundo", "a ver"},
              {"déjame comprobarlo", "lo estoy buscando", "voy a mirarlo"}}},
      {"fr", {{"un instant", "laissez-moi réfléchir", "une seconde", "voyons"},
              {"je vérifie", "je regarde ça", "je cherche ça"}}},
      {"de", {{"einen Moment", "lassen Sie mich überlegen", "eine Sekunde", "mal sehen"},
              {"ich schaue nach", "ich prüfe das", "ich suche das gerade"}}},
      {"it", {{"un momento", "fammi pensare", "un secondo", "vediamo"},
              {"controllo subito", "sto guardando", "lo verifico"}}},
      {"pt", {{"um momento", "deixa eu pensar", "um segundo", "vamos ver"},
              {"vou verificar", "estou procurando", "deixa eu ver"}}},
      {"ar", {{"لحظة من فضلك", "دعني أفكر", "ثانية واحدة"}, {"دعني أتحقق", "أبحث عن ذلك الآن", "سأتحقق حالاً"}}},
      {"tr", {{"bir saniye", "düşüneyim", "bir dakika", "bakalım"},
              {"kontrol ediyorum", "hemen bakıyorum", "araştırıyorum"}}},
      {"ru", {{"секунду", "дайте подумать", "минутку"}, {"сейчас проверю", "я смотрю", "сейчас уточню"}}},
      {"hi", {{"एक पल", "मुझे सोचने दीजिए", "एक सेकंड"}, {"मैं देखता हूँ", "मैं जाँच करता हूँ", "अभी पता करता हूँ"}}},
      {"zh", {{"稍等", "让我想想", "请稍等一下"}, {"我查一下", "让我看看", "我确认一下"}}},
      {"ja", {{"少々お待ちください", "ちょっと考えます", "少しお待ちを"}, {"確認します", "調べてみます", "今見ています"}}},
  };
  return table;
}

}  // namespace

QString PresenceCue::toString() const {
  return QStringLiteral("PresenceCue(%1, \"%2\", %3)").arg(presenceActName(act), phrase, language);
}

// breath keeps its default of false, as no source here offers one.
PresenceCapabilities PresenceInventory::capabilitiesFor(const QString& language) {
  const QString folded = foldTtsLanguage(language);
  const auto entry = phrases().constFind(folded);
  PresenceCapabilities caps;
  caps.backchannel = !SpeechEventLexicon::realizations(SpeechEvent::backchannel, language).isEmpty();
  // The end check has to come before the iterator is read: a language without a row gives the end
  // iterator.
  caps.thinking = entry != phrases().constEnd() && !entry->first.isEmpty();
  caps.lookup = entry != phrases().constEnd() && !entry->second.isEmpty();
  return caps;
}

QStringList PresenceInventory::realizations(PresenceAct act, const QString& language) {
  switch (act) {
    case PresenceAct::backchannel: return SpeechEventLexicon::realizations(SpeechEvent::backchannel, language);
    // value() returns a pair of empty lists for a language without a row, so the caller gets an
    // empty list here.
    case PresenceAct::thinkingFiller: return phrases().value(foldTtsLanguage(language)).first;
    case PresenceAct::lookupFiller: return phrases().value(foldTtsLanguage(language)).second;
    default: return {};
  }
}

// With English thinking fillers and "one moment" to avoid, three of the four phrases stay and the
// index is drawn from 0 to 2.
std::optional<QString> PresenceInventory::pick(PresenceAct act, const QString& language, std::mt19937& random,
                                               const std::optional<QString>& avoid) {
  const QStringList all = realizations(act, language);
  if (all.isEmpty()) return std::nullopt;
  // A lone phrase is returned even when it is the one to avoid, and no random number is used up
  // for it.
  if (all.size() == 1) return all.front();
  QStringList choices = all;
  if (avoid) choices.removeAll(*avoid);
  // Removing the avoided phrase can empty a list that holds nothing but copies of it; repeating it
  // is then better than an index range ending at -1.
  if (choices.isEmpty()) choices = all;
  std::uniform_int_distribution<qsizetype> index(0, choices.size() - 1);
  return choices.at(index(random));
}
