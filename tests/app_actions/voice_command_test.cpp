// Short requests the app answers itself, in English and Persian: which
// action or device command each one is, and which it must not be.

#include "core/voice_assist/voice_command_matcher.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <vector>

namespace {

// Text that does not parse gives a null document, whose object is empty, so "" and "{}" both mean
// no arguments.
QJsonObject commandArgs(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// "intent {args}", or "none".
std::string describe(const std::optional<VoiceCommand>& command) {
  // Comparing text instead of commands lets a failed row print both sides in full.
  return command ? command->toString().toStdString() : std::string("none");
}

// Goes through the same toString() as describe(), so the spacing and key order of the JSON in a
// row cannot matter. A null intent returns before args is looked at, which is why such rows can
// leave it "".
std::string expected(const char* intent, const char* args) {
  if (!intent) return "none";
  return VoiceCommand{QString::fromUtf8(intent), commandArgs(args)}.toString().toStdString();
}

}  // namespace

// In the first row the outer blanks go, the comma and its two blanks become one, the capitals fall
// to lower case and the end marks vanish. The slash, the underscore and digits stay, so a typed
// route comes through whole. The zero-width joint turns into a blank, not into nothing, so one
// written word becomes two.
TEST(VoiceCommands, NormalisingFoldsArabicFormsAndPunctuation) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"  Scroll,  DOWN?! ", "scroll down"},
      {"open /dashboard", "open /dashboard"},
      {"دستگاه\u200cها", "دستگاه ها"},         // zero-width non-joiner
      {"علي", "علی"},                          // Arabic yeh
      {"كتاب", "کتاب"},                         // Arabic kaf
      {"خانۀ", "خانه"},                         // heh with yeh
      {"مدرسة", "مدرسه"},                       // teh marbuta
      {"أإآب", "اااب"},                         // alef forms
      {"تَارِيكْ", "تاریک"},                     // vowel marks and yeh
      {"snake_case 42", "snake_case 42"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Both sides are decoded from UTF-8 and compared by code point. The Arabic and the Persian yeh
    // look much alike but are different letters here, so a missed fold fails.
    EXPECT_EQ(normalizeTranscript(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  }
}

// The same text with other flags shows what each flag holds back. Bare "messages" navigates when
// no verb is required and gives nothing when one is; "open messages" and "go back" with the verb
// required still need navigation to be allowed. Scrolling, theme, language and design pass with
// navigation refused. "onion soup" and "darkness" keep matching to whole words: "on" and "dark"
// inside a longer word do not count.
TEST(VoiceCommands, AppCommandsInBothLanguages) {
  struct Case {
    const char* text;
    bool requireNavVerb;
    // Matters in these rows only together with requireNavVerb: with that off, "open messages"
    // navigates although this is false.
    bool navigationAllowed;
    const char* intent;  // nullptr: none
    const char* args;
  };
  const std::vector<Case> cases = {
      {"scroll down", false, false, "scroll", R"({"direction": "down"})"},
      {"open messages", false, false, "navigate", R"({"route": "/dashboard/messages"})"},
      {"open messages", true, true, "navigate", R"({"route": "/dashboard/messages"})"},
      {"open messages", true, false, nullptr, ""},
      {"messages", true, true, nullptr, ""},
      {"messages", false, false, "navigate", R"({"route": "/dashboard/messages"})"},
      {"go back", true, false, nullptr, ""},
      {"go back", true, true, "go_back", "{}"},
      {"go back", false, false, "go_back", "{}"},
      {"onion soup", false, false, nullptr, ""},
      {"answer it", false, false, "answer_call", "{}"},
      {"please hang up", false, false, "end_call", "{}"},
      {"set the theme to dark", true, false, "set_theme_mode", R"({"mode": "dark"})"},
      {"turn off dark mode", false, false, "set_theme_mode", R"({"mode": "dark"})"},
      {"switch to Farsi", true, false, "set_language", R"({"lang": "fa"})"},
      {"switch to chinese", true, false, "set_language", R"({"lang": "zh-Hans"})"},
      {"set the design to frost", true, false, "set_design", R"({"design": "frost"})"},
      {"darkness", false, false, nullptr, ""},
      // Persian, with the Arabic letter forms and marks a keyboard may give.
      {"برو پایین", true, false, "scroll", R"({"direction": "down"})"},
      {"حالت تاريك", false, false, "set_theme_mode", R"({"mode": "dark"})"},
      {"تِم تاریک", false, false, "set_theme_mode", R"({"mode": "dark"})"},
      {"زبان فارسی", false, false, "set_language", R"({"lang": "fa"})"},
      {"دستگاه\u200cها رو نشون بده", true, true, "navigate", R"({"route": "/dashboard/devices"})"},
      {"دستگاه\u200cها رو نشون بده", true, false, nullptr, ""},
      {"جواب بده", false, false, "answer_call", "{}"},
      {"تماس را قطع کن", false, false, "end_call", "{}"},
      {"پیام ها", true, true, nullptr, ""},
      {"", false, false, nullptr, ""},
      {" ?! ", false, false, nullptr, ""},
  };
  for (const Case& c : cases) {
    // The flags go into the message because one text stands in several rows.
    EXPECT_EQ(describe(matchVoiceCommand(QString::fromUtf8(c.text), c.requireNavVerb, c.navigationAllowed)),
              expected(c.intent, c.args))
        << c.text << " requireNavVerb " << c.requireNavVerb << " allowed " << c.navigationAllowed;
  }
}

// A general and a narrower setting can both fit a text: "turn off chat notifications" also holds
// the word for allowPush, yet must switch allowChatNotification alone. The verb gives the value
// and has to be there. In Persian the word for "disable" contains the one for "enable", so the
// search row fails if the shorter word is found first and gives true.
TEST(VoiceCommands, SettingSwitchesNameTheNarrowestSetting) {
  struct Case {
    const char* text;
    const char* key;  // nullptr: no setting
    // Not read in rows whose key is null.
    bool value;
  };
  const std::vector<Case> cases = {
      {"turn off notifications", "allowPush", false},
      {"show notifications", "allowPush", true},
      {"turn off chat notifications", "allowChatNotification", false},
      {"enable message alerts", "allowChatNotification", true},
      {"mute message notification", "allowChatNotification", false},
      {"enable gps", "trackUserLocation", true},
      {"stop location tracking", "trackUserLocation", false},
      {"no location tracking", nullptr, false},  // no verb
      {"stop web search", "allowSearch", false},
      {"hide the mic button", "showVoiceButton", false},
      {"enable activity log", "saveLog", true},
      {"notifications", nullptr, false},             // no verb
      {"turn off the notification", "allowPush", false},
      {"اعلان چت رو خاموش کن", "allowChatNotification", false},
      {"اعلان ها رو فعال کن", "allowPush", true},
      {"نوتیف چت رو قطع کن", "allowChatNotification", false},
      {"موقعیت رو روشن کن", "trackUserLocation", true},
      {"جستجو رو غیرفعال کن", "allowSearch", false},
      {"turn on the lamp", nullptr, false},
  };
  for (const Case& c : cases) {
    const std::optional<VoiceCommand> command = matchActionIntent(QString::fromUtf8(c.text));
    // Rows without a setting end here, so "turn on the lamp" is checked against
    // matchActionIntent() only.
    if (!c.key) {
      EXPECT_FALSE(command) << c.text << " gave " << describe(command);
      continue;
    }
    const std::string want = VoiceCommand{"toggle_setting", QJsonObject{{"key", c.key}, {"value", c.value}}}.toString().toStdString();
    EXPECT_EQ(describe(command), want) << c.text;
    // The app command road finds the same switch first.
    EXPECT_EQ(describe(matchVoiceCommand(QString::fromUtf8(c.text), true, false)), want) << c.text;
  }
}

// A command needs a verb, an on or off, and a name or a word for everything: "switch on" has no
// name, "kitchen light on" no verb. Questions give nothing although they hold both a device and
// "on". Courtesy words, articles and the Persian object particle are left out of the name.
TEST(VoiceCommands, DeviceCommandsNameTheDeviceOrEverything) {
  struct Case {
    const char* text;
    // In order: on or off, the name, and whether everything is meant. The last one decides, not
    // the name, which for everything may be empty, "devices" or the Persian word for all.
    std::optional<DeviceCommand> command;
  };
  const std::vector<Case> cases = {
      {"Turn off the kitchen light", DeviceCommand{false, "kitchen light", false}},
      {"is the kitchen light on", std::nullopt},
      {"how do I turn on the heater", std::nullopt},
      {"turn everything off", DeviceCommand{false, "", true}},
      {"switch on", std::nullopt},
      {"please turn on the living room lamp", DeviceCommand{true, "living room lamp", false}},
      {"toggle the fan off", DeviceCommand{false, "fan", false}},
      {"power down the tv", std::nullopt},  // neither on nor off
      {"switch off all devices", DeviceCommand{false, "devices", true}},
      {"shut down the heater", std::nullopt},  // no device verb
      {"kitchen light on", std::nullopt},  // no verb
      // The name is the normalised text: the alef with madda reads as a plain alef.
      {"چراغ آشپزخانه رو روشن کن", DeviceCommand{true, QString::fromUtf8("چراغ اشپزخانه"), false}},
      {"همه رو خاموش کن", DeviceCommand{false, QString::fromUtf8("همه"), true}},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<DeviceCommand> got = matchDeviceCommand(QString::fromUtf8(c.text));
    EXPECT_EQ(got ? got->toString().toStdString() : "none", c.command ? c.command->toString().toStdString() : "none")
        << c.text;
  }
}
