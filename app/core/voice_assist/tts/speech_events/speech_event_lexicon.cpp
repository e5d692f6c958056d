/*
 * Answers lookups in a fixed table of short spoken words, one row per language. A lookup folds the
 * caller's language tag to a bare key, scans the rows for that key and returns one of the row's
 * four lists, or one entry drawn from it. The table is built once and stays unchanged, so pointers
 * to its rows hold until the process ends. The random source belongs to the caller and is moved on
 * by the draw.
 */
#include "core/voice_assist/tts/speech_events/speech_event_lexicon.h"

#include "core/voice_assist/tts/speech_events/tts_language.h"

#include <QHash>

#include <algorithm>

namespace {

// The table fills these fields by position. The four lists share one type, so swapping two of them
// here would still compile and hand out the wrong kind of word.
struct LangWords {
  // Has to be in the form foldTtsLanguage produces, lower case and without a region, because
  // wordsOf compares it exactly; a key written "en-US" would not be found.
  QString key;
  QStringList fillers;
  QStringList backchannels;
  // Each entry brings its own closing space, which the processor's writeWord looks for before it
  // adds one.
  QStringList falseStarts;
  QStringList selfRepairs;
};

// A false start is a word, an em dash and one space, so that the next word follows after the space.
const QList<LangWords>& table() {
  // Built on the first call, once even if several threads arrive together. Keys must be unique:
  // with a repeated key wordsOf would stop at the first row, while supportedLanguages would list
  // the key twice.
  static const QList<LangWords> rows = {
    {QStringLiteral("en"), {QStringLiteral("um"), QStringLiteral("uh"), QStringLiteral("erm"), QStringLiteral("hmm")}, {QStringLiteral("mm-hmm"), QStringLiteral("uh-huh"), QStringLiteral("right"), QStringLiteral("I see")}, {QStringLiteral("I— "), QStringLiteral("so— "), QStringLiteral("well— ")}, {QStringLiteral("I mean"), QStringLiteral("well"), QStringLiteral("or rather"), QStringLiteral("sorry")}},
    {QStringLiteral("fa"), {QStringLiteral("خب"), QStringLiteral("اِ"), QStringLiteral("ام"), QStringLiteral("یعنی")}, {QStringLiteral("بله"), QStringLiteral("آهان"), QStringLiteral("درسته"), QStringLiteral("همینطوره")}, {QStringLiteral("من— "), QStringLiteral("خب— "), QStringLiteral("یعنی— ")}, {QStringLiteral("یعنی"), QStringLiteral("بهتره بگم"), QStringLiteral("ببخشید"), QStringLiteral("منظورم")}},
    {QStringLiteral("es"), {QStringLiteral("eh"), QStringLiteral("este"), QStringLiteral("mmm"), QStringLiteral("pues")}, {QStringLiteral("ajá"), QStringLiteral("claro"), QStringLiteral("ya"), QStringLiteral("sí")}, {QStringLiteral("yo— "), QStringLiteral("pues— "), QStringLiteral("bueno— ")}, {QStringLiteral("o sea"), QStringLiteral("bueno"), QStringLiteral("mejor dicho"), QStringLiteral("perdón")}},
    {QStringLiteral("fr"), {QStringLiteral("euh"), QStringLiteral("bah"), QStringLiteral("hmm"), QStringLiteral("ben")}, {QStringLiteral("mm-hmm"), QStringLiteral("d’accord"), QStringLiteral("oui"), QStringLiteral("voilà")}, {QStringLiteral("je— "), QStringLiteral("donc— "), QStringLiteral("enfin— ")}, {QStringLiteral("enfin"), QStringLiteral("je veux dire"), QStringLiteral("plutôt"), QStringLiteral("pardon")}},
    {QStringLiteral("de"), {QStringLiteral("äh"), QStringLiteral("ähm"), QStringLiteral("hmm"), QStringLiteral("also")}, {QStringLiteral("mhm"), QStringLiteral("aha"), QStringLiteral("genau"), QStringLiteral("ja")}, {QStringLiteral("ich— "), QStringLiteral("also— "), QStringLiteral("na— ")}, {QStringLiteral("also"), QStringLiteral("ich meine"), QStringLiteral("beziehungsweise"), QStringLiteral("entschuldigung")}},
    {QStringLiteral("it"), {QStringLiteral("ehm"), QStringLiteral("mmm"), QStringLiteral("cioè"), QStringLiteral("allora")}, {QStringLiteral("mm-hmm"), QStringLiteral("certo"), QStringLiteral("sì"), QStringLiteral("esatto")}, {QStringLiteral("io— "), QStringLiteral("allora— "), QStringLiteral("beh— ")}, {QStringLiteral("cioè"), QStringLiteral("voglio dire"), QStringLiteral("anzi"), QStringLiteral("scusa")}},
    {QStringLiteral("pt"), {QStringLiteral("é"), QStringLiteral("hum"), QStringLiteral("tipo"), QStringLiteral("então")}, {QStringLiteral("aham"), QStringLiteral("certo"), QStringLiteral("sim"), QStringLiteral("isso")}, {QStringLiteral("eu— "), QStringLiteral("então— "), QStringLiteral("bom— ")}, {QStringLiteral("quer dizer"), QStringLiteral("ou melhor"), QStringLiteral("digo"), QStringLiteral("desculpa")}},
    {QStringLiteral("ar"), {QStringLiteral("يعني"), QStringLiteral("اه"), QStringLiteral("مم"), QStringLiteral("طيب")}, {QStringLiteral("نعم"), QStringLiteral("آه"), QStringLiteral("صحيح"), QStringLiteral("تمام")}, {QStringLiteral("أنا— "), QStringLiteral("يعني— "), QStringLiteral("طيب— ")}, {QStringLiteral("يعني"), QStringLiteral("أقصد"), QStringLiteral("بالأحرى"), QStringLiteral("عفواً")}},
    {QStringLiteral("tr"), {QStringLiteral("şey"), QStringLiteral("ee"), QStringLiteral("hmm"), QStringLiteral("yani")}, {QStringLiteral("hı-hı"), QStringLiteral("evet"), QStringLiteral("tamam"), QStringLiteral("doğru")}, {QStringLiteral("ben— "), QStringLiteral("yani— "), QStringLiteral("şey— ")}, {QStringLiteral("yani"), QStringLiteral("demek istediğim"), QStringLiteral("daha doğrusu"), QStringLiteral("pardon")}},
    {QStringLiteral("ru"), {QStringLiteral("э"), QStringLiteral("ну"), QStringLiteral("мм"), QStringLiteral("это")}, {QStringLiteral("ага"), QStringLiteral("да"), QStringLiteral("понятно"), QStringLiteral("верно")}, {QStringLiteral("я— "), QStringLiteral("ну— "), QStringLiteral("вот— ")}, {QStringLiteral("то есть"), QStringLiteral("ну"), QStringLiteral("вернее"), QStringLiteral("извини")}},
    {QStringLiteral("hi"), {QStringLiteral("मतलब"), QStringLiteral("उम"), QStringLiteral("हम्म"), QStringLiteral("तो")}, {QStringLiteral("हाँ"), QStringLiteral("अच्छा"), QStringLiteral("ठीक है"), QStringLiteral("सही")}, {QStringLiteral("मैं— "), QStringLiteral("तो— "), QStringLiteral("अच्छा— ")}, {QStringLiteral("मतलब"), QStringLiteral("यानी"), QStringLiteral("बल्कि"), QStringLiteral("माफ़ करना")}},
    {QStringLiteral("zh"), {QStringLiteral("嗯"), QStringLiteral("呃"), QStringLiteral("那个"), QStringLiteral("就是")}, {QStringLiteral("嗯"), QStringLiteral("对"), QStringLiteral("好的"), QStringLiteral("没错")}, {QStringLiteral("我— "), QStringLiteral("那— "), QStringLiteral("就— ")}, {QStringLiteral("我是说"), QStringLiteral("也就是"), QStringLiteral("不对"), QStringLiteral("抱歉")}},
    {QStringLiteral("ja"), {QStringLiteral("えっと"), QStringLiteral("あの"), QStringLiteral("うーん"), QStringLiteral("まあ")}, {QStringLiteral("うんうん"), QStringLiteral("はい"), QStringLiteral("なるほど"), QStringLiteral("そうですね")}, {QStringLiteral("私— "), QStringLiteral("えっと— "), QStringLiteral("あの— ")}, {QStringLiteral("つまり"), QStringLiteral("というか"), QStringLiteral("いや"), QStringLiteral("すみません")}},
  };
  return rows;
}

// Gives a pointer into the static table, which the caller must not delete, or null when no row has
// the key. An empty key matches no row.
const LangWords* wordsOf(const QString& key) {
  // The loop variable has to be a reference, since the address of a copy would dangle once the
  // function returns.
  for (const LangWords& row : table()) {
    if (key == row.key) return &row;
  }
  return nullptr;
}

}  // namespace

QStringList SpeechEventLexicon::realizations(SpeechEvent event, const std::optional<QString>& language) {
  // "en_GB" folds to "en" and finds a row. A missing or blank language folds to "", which finds
  // none, so there is no fallback to another language.
  const LangWords* words = wordsOf(foldTtsLanguage(language));
  if (!words) return {};
  switch (event) {
    // Qt lists share their data until one is written to, so returning by value copies no words.
    case SpeechEvent::filler: return words->fillers;
    case SpeechEvent::backchannel: return words->backchannels;
    case SpeechEvent::falseStart: return words->falseStarts;
    case SpeechEvent::selfRepair: return words->selfRepairs;
    // Hesitation lands here too; the processor asks for filler words in its place.
    default: return {};
  }
}

// Draws evenly from what is left once `avoid` is taken out. For English fillers with "um" avoided,
// "uh", "erm" and "hmm" each have a chance of one in three. An `avoid` that is not in the list
// changes nothing.
std::optional<QString> SpeechEventLexicon::pick(SpeechEvent event, const std::optional<QString>& language,
                                                SpeechRandom& random, const std::optional<QString>& avoid) {
  QStringList list = realizations(event, language);
  if (list.isEmpty()) return std::nullopt;
  // With one entry there is nothing to choose, so `avoid` is ignored and the random source does
  // not advance.
  if (list.size() == 1) return list.front();
  if (avoid) {
    // The removal works on a copy, so the full list is still at hand if nothing remains after it.
    QStringList rest = list;
    rest.removeAll(*avoid);
    if (!rest.isEmpty()) list = rest;
  }
  // Both ends are included, hence the minus one. The list cannot be empty here, which matters
  // because a range from 0 to -1 is undefined.
  std::uniform_int_distribution<qsizetype> index(0, list.size() - 1);
  return list.at(index(random));
}

QStringList SpeechEventLexicon::supportedLanguages() {
  QStringList keys;
  for (const LangWords& row : table()) keys.append(row.key);
  // The table is not in alphabetical order, so the keys are sorted here: "ar", "de", "en" and so
  // on up to "zh".
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Folds the tag as realizations does, so "pt-BR" counts as present and no language at all does
// not.
bool SpeechEventLexicon::hasLanguage(const std::optional<QString>& language) {
  return wordsOf(foldTtsLanguage(language)) != nullptr;
}
