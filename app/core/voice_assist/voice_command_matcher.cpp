/*
 * Turns a spoken sentence into a command by looking for English and Persian phrases, without any
 * language model. Each matcher first normalizes the transcript, and the phrase lists are written
 * in that normalized form. matchVoiceCommand tries the on/off settings first and then a rule table
 * in which the first match wins, so the order of rows is part of the behaviour. matchDeviceCommand
 * works separately: it finds a direction, on or off, and takes the words left over as the device's
 * name.
 */
#include "core/voice_assist/voice_command_matcher.h"

#include "core/voice_assist/ai_chat_navigation_pref.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace {

// Digits, spaces and Persian letters therefore count as word boundaries for enHas.
bool isAsciiLower(QChar c) { return c >= u'a' && c <= u'z'; }

// `phrase` occurs in `text` with no ASCII lower-case letter right before or
// after it: "on" is in "turn on the lamp" but not in "onion".
bool enHas(const QString& text, const QString& phrase) {
  // Without this an empty phrase would match at the start of any Persian text.
  if (phrase.isEmpty()) return false;
  // Later occurrences are tried too: in "onion on" the first two hits lie inside a word and the
  // third one matches.
  for (qsizetype at = text.indexOf(phrase); at >= 0; at = text.indexOf(phrase, at + 1)) {
    const qsizetype end = at + phrase.size();
    const bool freeBefore = at == 0 || !isAsciiLower(text.at(at - 1));
    const bool freeAfter = end >= text.size() || !isAsciiLower(text.at(end));
    if (freeBefore && freeAfter) return true;
  }
  return false;
}

// A plain substring search, used for Persian so that a word also matches with endings attached.
// Short phrases match inside longer words as well, which matters when adding one.
bool containsAny(const QString& text, const QStringList& phrases) {
  for (const QString& phrase : phrases)
    if (text.contains(phrase)) return true;
  return false;
}

bool enHasAny(const QString& text, const QStringList& phrases) {
  for (const QString& phrase : phrases)
    if (enHas(text, phrase)) return true;
  return false;
}

// One row of the intent table. Several rows may share an intent and differ in their args, which
// are handed out unchanged. English phrases match as whole words, Persian ones as substrings.
struct Rule {
  QString intent;
  QJsonObject args;
  QStringList english;
  QStringList persian;
};

// A setting that can be switched by voice; the key is passed on in the command's args, and the
// value comes from isEnable.
struct ToggleRule {
  QString key;
  QStringList english;
  QStringList persian;
};

QStringList words(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* word : list) out << QString::fromUtf8(word);
  return out;
}

// Rows are tried from top to bottom and the first match ends the search: "go back down" gives
// go_back, because that row stands before the scroll rows. Phrases must be lower case and in the
// letter forms that normalizeTranscript produces, or they can never match.
const std::vector<Rule>& intents() {
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    const auto add = [&r](const char* intent, QJsonObject args, std::initializer_list<const char*> en,
                          std::initializer_list<const char*> fa) {
      r.push_back({QString::fromUtf8(intent), std::move(args), words(en), words(fa)});
    };
    add("answer_call", {}, {"answer", "pick up", "accept the call"}, {"جواب بده", "پاسخ بده", "قبول کن", "وصل کن"});
    add("end_call", {}, {"hang up", "hangup", "end call", "end the call", "drop the call"},
        {"قطع کن", "تماس را قطع", "تمومش کن", "قطع تماس"});
    add("go_back", {}, {"go back", "back", "previous", "return"}, {"برگرد", "بریگرد", "بازگشت", "قبلی", "قبل", "عقب"});
    add("scroll", {{"direction", "down"}}, {"scroll down", "down", "downward", "scroll to bottom", "bottom"},
        {"پایین", "پائین", "پاین", "اسکرول پایین", "انتها"});
    add("scroll", {{"direction", "up"}}, {"scroll up", "up", "upward", "scroll to top", "top"},
        {"بالا", "ببالا", "اسکرول بالا", "ابتدا"});
    add("set_theme_mode", {{"mode", "dark"}}, {"dark", "night"}, {"تاریک", "تاریق", "تاریخ", "تیره", "شب"});
    add("set_theme_mode", {{"mode", "light"}}, {"light", "bright", "day mode"}, {"روشن", "روز"});
    add("set_theme_mode", {{"mode", "system"}}, {"system", "automatic", "auto"}, {"سیستم", "سیستام", "خودکار"});
    add("set_language", {{"lang", "fa"}}, {"persian", "farsi"}, {"فارسی", "پارسی"});
    add("set_language", {{"lang", "ar"}}, {"arabic"}, {"عربی", "العربیه"});
    // Spelled with a plain alef, since the alef with madda has been folded to it by the time the
    // phrases are compared.
    add("set_language", {{"lang", "de"}}, {"german", "deutsch"}, {"المانی"});
    add("set_language", {{"lang", "fr"}}, {"french", "francais"}, {"فرانسه", "فرانسوی"});
    add("set_language", {{"lang", "it"}}, {"italian", "italiano"}, {"ایتالیایی", "ایتالیا"});
    add("set_language", {{"lang", "es"}}, {"spanish", "espanol", "castellano"}, {"اسپانیایی", "اسپانیا"});
    add("set_language", {{"lang", "zh-Hans"}}, {"chinese", "mandarin"}, {"چینی"});
    add("set_language", {{"lang", "en"}}, {"english"}, {"انگلیسی"});
    add("set_design", {{"design", "frost"}}, {"frost"}, {"فراست", "فروست", "فروس"});
    // The word "title" selects this design too, unless an earlier row has matched.
    add("set_design", {{"design", "tidal"}}, {"tidal", "tide", "title"}, {"تایدال", "تایدل", "طایدال", "جزر"});
    add("set_design", {{"design", "daylight"}}, {"daylight"}, {"دی لایت", "نور روز"});
    add("navigate", {{"route", "/dashboard/devices"}}, {"device", "devices"}, {"دستگاه", "دستگاه ها"});
    add("navigate", {{"route", "/dashboard/cameras"}}, {"camera", "cameras"}, {"دوربین"});
    add("navigate", {{"route", "/dashboard/messages"}}, {"message", "messages", "chat", "chats"}, {"پیام", "چت"});
    return r;
  }();
  return rules;
}

// Chat notifications come before all notifications: every chat phrase also
// holds a plain notification phrase, and the narrower switch must win.
const std::vector<ToggleRule>& toggles() {
  static const std::vector<ToggleRule> rules = {
      {"allowChatNotification",
       words({"chat notification", "chat notifications", "message notification", "message alerts"}),
       words({"اعلان چت", "اعلان پیام", "نوتیف چت"})},
      {"allowPush", words({"notification", "notifications", "push", "alerts"}),
       words({"اعلان", "اعلان ها", "نوتیفیکیشن", "پوش"})},
      {"trackUserLocation", words({"location", "location tracking", "track my location", "gps"}),
       words({"موقعیت", "مکان", "لوکیشن", "جی پی اس"})},
      {"showVoiceButton", words({"voice button", "mic button", "microphone button"}),
       words({"دکمه صدا", "دکمه صوتی", "دکمه میکروفون", "دکمه ویس"})},
      {"saveLog", words({"save log", "logging", "save logs", "activity log"}), words({"ذخیره لاگ", "لاگ", "گزارش فعالیت"})},
      {"allowSearch", words({"ai search", "web search", "search the web", "online search"}),
       words({"جستجو", "جست و جو", "سرچ", "جستجوی وب"})},
  };
  return rules;
}

// The intents that are held back when navigation is not allowed. Scrolling, theme, language and
// design are not among them and keep working.
bool isNavigationIntent(const QString& intent) {
  return intent == u"navigate" || intent == u"support_navigate" || intent == u"switch_tab" || intent == u"go_back";
}

// Tells a request from mere talk: "open the camera" passes, "my camera is broken" does not.
bool hasUiImperative(const QString& text) {
  static const QStringList english = words({"open", "go", "goto", "show", "navigate", "launch", "switch", "set", "scroll",
                                            "jump", "move", "take", "close", "back"});
  static const QStringList persian = words({"برو", "باز", "نشون", "نمایش", "اسکرول", "تنظیم", "ببند", "برگرد"});
  return enHasAny(text, english) || containsAny(text, persian);
}

// On is the default, and one negative word anywhere means off: "turn on notifications" gives true,
// "mute notifications" gives false. The Persian word for "inactive" contains the one for "active",
// so only the negatives are searched for.
bool isEnable(const QString& text) {
  static const QStringList negatives =
      words({"off", "disable", "turn off", "switch off", "stop", "mute", "silence", "no ", "do not", "deactivate", "hide",
             "block", "خاموش", "غیرفعال", "قطع", "نده", "نکن", "نخواه", "بی صدا", "ساکت", "مخفی"});
  for (const QString& word : negatives) {
    // An entry that ends in a space must also begin a word. This keeps "no " from being found in
    // "casino games".
    if (word.endsWith(u' ')) {
      if (text.startsWith(word) || text.contains(u' ' + word)) return false;
    } else if (text.contains(word)) {
      return false;
    }
  }
  return true;
}

// Words that mark a sentence as a device command. The Persian words for on and off are in the
// second list themselves, so a Persian sentence with just a device and one of them is enough.
const QStringList& deviceVerbsEnglish() {
  static const QStringList list = words({"turn", "switch", "toggle", "power"});
  return list;
}
const QStringList& deviceVerbsPersian() {
  static const QStringList list = words({"روشن", "خاموش", "بزن", "کن", "بکن"});
  return list;
}

}  // namespace

QString VoiceCommand::toString() const {
  return QStringLiteral("VoiceCommand(") + intent + QStringLiteral(", ") +
         QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)) + u')';
}

QString DeviceCommand::toString() const {
  return QStringLiteral("DeviceCommand(on: %1, name: \"%2\", all: %3)")
      .arg(on ? QStringLiteral("true") : QStringLiteral("false"), name,
           all ? QStringLiteral("true") : QStringLiteral("false"));
}

// Works in two passes: the first folds Arabic letter variants to the one form used in the phrase
// lists, the second lowers the case and clears punctuation. "Turn-ON the Lamp!" becomes "turn on
// the lamp".
QString normalizeTranscript(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Dropped without leaving a space, so a word written with vowel marks equals the one without.
    if (u >= 0x064B && u <= 0x0652) continue;  // vowel marks
    switch (u) {
      case 0x064A: out += QChar(0x06CC); break;  // Arabic yeh
      case 0x0643: out += QChar(0x06A9); break;  // Arabic kaf
      case 0x06C0: out += QChar(0x0647); break;  // heh with yeh
      case 0x0629: out += QChar(0x0647); break;  // teh marbuta
      case 0x0623:
      case 0x0625:
      case 0x0622: out += QChar(0x0627); break;  // alef forms
      case 0x200C: out += u' '; break;          // zero-width non-joiner
      default: out += c;
    }
  }
  out = out.toLower();
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    const bool asciiWord = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    const bool arabic = u >= 0x0600 && u <= 0x06FF;
    // Everything outside the kept sets becomes a space rather than vanishing, so "what's" turns
    // into "what s" and joined words come apart. The Arabic block also contains the Persian digits
    // and question mark, which stay.
    if (!asciiWord && !arabic && !c.isSpace() && u != u'/') c = u' ';
  }
  // Runs of spaces shrink to one, which the phrases of several words rely on.
  return out.simplified();
}

// Needs both an action word and the name of a setting: "notifications" alone gives nothing, while
// "turn off notifications" gives toggle_setting with allowPush and false.
std::optional<VoiceCommand> matchActionIntent(const QString& raw) {
  const QString text = normalizeTranscript(raw);
  if (text.isEmpty()) return std::nullopt;
  static const QStringList verbsEnglish = words({"turn", "switch", "enable", "disable", "activate", "deactivate", "set",
                                                 "stop", "mute", "silence", "allow", "block", "on", "off", "hide", "show"});
  static const QStringList verbsPersian = words({"کن", "بکن", "خاموش", "روشن", "فعال", "غیرفعال", "قطع", "وصل", "نکن", "نده"});
  if (!enHasAny(text, verbsEnglish) && !containsAny(text, verbsPersian)) return std::nullopt;
  // The first setting that matches is taken, so a narrower one has to stand before the wider one
  // it overlaps with.
  for (const ToggleRule& rule : toggles()) {
    if (enHasAny(text, rule.english) || containsAny(text, rule.persian))
      return VoiceCommand{QStringLiteral("toggle_setting"), QJsonObject{{"key", rule.key}, {"value", isEnable(text)}}};
  }
  return std::nullopt;
}

std::optional<VoiceCommand> matchVoiceCommand(const QString& raw, bool requireNavVerb,
                                              std::optional<bool> navigationAllowed) {
  const QString text = normalizeTranscript(raw);
  if (text.isEmpty()) return std::nullopt;
  // Settings come before the table because their names overlap with it: "turn off message alerts"
  // would otherwise open the messages through the word "message". They also come before the verb
  // check, so requireNavVerb does not affect them.
  if (std::optional<VoiceCommand> toggle = matchActionIntent(raw)) return toggle;
  if (requireNavVerb && !hasUiImperative(text)) return std::nullopt;
  bool skipNavigation = false;
  // The navigation permission counts only when a verb is required; otherwise navigationAllowed is
  // ignored. A value from the caller takes precedence over the stored preference.
  if (requireNavVerb) {
    if (!navigationAllowed) {
      AiChatNavigationPref::warmUp();
      navigationAllowed = AiChatNavigationPref::allowed();
    }
    skipNavigation = !*navigationAllowed;
  }
  for (const Rule& rule : intents()) {
    // The search goes on past a skipped row, so another intent in the same sentence can still
    // match: with navigation off, "go back to dark mode" sets the dark theme.
    if (skipNavigation && isNavigationIntent(rule.intent)) continue;
    if (enHasAny(text, rule.english) || containsAny(text, rule.persian)) return VoiceCommand{rule.intent, rule.args};
  }
  return std::nullopt;
}

// Returns nothing unless the sentence has a verb, a direction, and either a device name or a word
// for all devices.
std::optional<DeviceCommand> matchDeviceCommand(const QString& raw) {
  const QString text = normalizeTranscript(raw);
  if (text.isEmpty()) return std::nullopt;
  static const QRegularExpression question(QStringLiteral("^(is|are|was|were|does|do|what|whats|how|hows)\\b"));
  // "is the lamp on" contains a direction but asks for a state, so it must not switch anything.
  if (question.match(text).hasMatch()) return std::nullopt;

  const bool hasVerb = enHasAny(text, deviceVerbsEnglish()) || containsAny(text, deviceVerbsPersian());
  static const QStringList offPhrases = words({"turn off", "switch off", "power off", "shut off", "shut down"});
  static const QStringList onPhrases = words({"turn on", "switch on", "power on"});
  // Stays unset until a direction is found. Fixed phrases are tried first, then the Persian words,
  // then a separate "off" or "on" as in "turn the lamp off". Within each step off is tried before
  // on.
  std::optional<bool> on;
  if (containsAny(text, offPhrases)) on = false;
  else if (containsAny(text, onPhrases)) on = true;
  else if (text.contains(QString::fromUtf8("خاموش"))) on = false;
  else if (text.contains(QString::fromUtf8("روشن"))) on = true;
  else if (hasVerb) {
    // Matched as a whole word, so the "on" inside "front" does not count as a direction.
    if (enHas(text, QStringLiteral("off"))) on = false;
    else if (enHas(text, QStringLiteral("on"))) on = true;
  }
  // "toggle the lamp" ends here: it has a verb but does not say which way.
  if (!on || !hasVerb) return std::nullopt;

  static const QStringList allWords = words({"everything", "all devices", "all my devices", "all the devices",
                                             "every device", "whole house", "همه", "همه چیز"});
  // This can be true together with a name: "turn off all devices" leaves the word "devices" as the
  // name, while "turn everything off" leaves none.
  const bool all = containsAny(text, allWords);
  static const QStringList stopWords =
      words({"turn", "switch", "toggle", "power", "please", "the", "a", "an", "my", "your", "to", "on", "off", "set",
             "make", "put", "can", "you", "i", "want", "would", "like", "now", "up", "down", "it", "them", "this", "that",
             "these", "those", "all", "everything", "رو", "را", "لطفا", "روشن", "خاموش", "بزن", "کن", "بکن", "یه", "یک"});
  // What remains after the filler words, in spoken order, is the name: "turn on the living room
  // lamp please" gives "living room lamp". Words are compared whole, so a stop word inside a
  // longer word does no harm.
  QStringList kept;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
    if (!stopWords.contains(word)) kept << word;
  const QString name = kept.join(u' ').trimmed();
  // "turn it off" names no device and does not mean all of them, so there is nothing to act on.
  if (name.isEmpty() && !all) return std::nullopt;
  return DeviceCommand{*on, name, all};
}
