// The catalogue as the model sees it and the argument checks every action
// request passes before anything runs.

#include "core/voice_assist/app_action_catalogue.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <vector>

namespace {

// Checks the action catalogue from the outside: the rows and their texts first, then the argument
// rules run over literal JSON, then the JSON shape of results. validationMessage turns the
// exception of validateActionArgs into text, so requests that pass and requests that fail share
// one table and one comparison. Expected and actual results are both compared as QJsonObject, so
// the order of keys plays no part. catalogueJson reads text that does not parse as an empty
// object, so a mistyped literal becomes {} without an error of its own.
QJsonObject catalogueJson(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// The validation message, or empty text when the arguments pass.
QString validationMessage(const QString& name, const QJsonObject& args) {
  // Only ActionValidationError is turned into text. Another exception type leaves the helper and
  // fails the test, so it cannot pass for a valid request.
  try {
    validateActionArgs(name, args);
  } catch (const ActionValidationError& error) {
    return error.message();
  }
  // A null QString equals an empty one, so a request that passes matches the "" of its table row.
  return {};
}

}  // namespace

// One pass collects three lists that are compared whole and in order, so adding, dropping,
// renaming or moving a row means editing the matching list here.
TEST(ActionCatalogue, ListsTheActionsInOrderWithTheirRiskAndClass) {
  QStringList names;
  QStringList sensitive;
  QStringList profile;
  for (const HvAction& row : hvUiActions()) {
    names << row.name;
    if (row.risk == HvActionRisk::sensitive) sensitive << row.name;
    // Risk is an enum and confirmation a text, and the two groups do not overlap: the call-placing
    // actions are sensitive, while the switches of settings, engine and provider are marked
    // "profile".
    if (row.confirmation == u"profile") profile << row.name;
    EXPECT_FALSE(row.description.isEmpty()) << row.name.toStdString();
    for (const HvActionParam& param : row.params) EXPECT_FALSE(param.description.isEmpty()) << param.name.toStdString();
  }
  EXPECT_EQ(names, (QStringList{"set_theme_mode", "set_design", "set_language", "navigate", "support_navigate",
                                "switch_tab", "go_back", "scroll", "scroll_to", "toggle_setting", "set_voice_engine",
                                "set_ai_provider", "answer_call", "end_call", "lookup_contact", "start_call",
                                "start_ai_phone_call"}));
  EXPECT_EQ(sensitive, (QStringList{"start_call", "start_ai_phone_call"}));
  EXPECT_EQ(profile, (QStringList{"toggle_setting", "set_voice_engine", "set_ai_provider"}));
  EXPECT_EQ(hvUiActionByName("lookup_contact")->risk, HvActionRisk::read);
  EXPECT_EQ(hvUiActionByName("set_ai_provider")->surfaces, (QStringList{"app", "web"}));
  EXPECT_EQ(hvUiActionByName("support_navigate")->surfaces, (QStringList{"support"}));
  // The lookup gives nullptr for a name outside the catalogue, so a name taken from a request has
  // to be checked before the row is used.
  EXPECT_EQ(hvUiActionByName("call_someone"), nullptr);
  EXPECT_EQ(hvActionRiskName(HvActionRisk::sensitive), "sensitive");
  // The wire name is written in snake case and differs from the enumerator, so renaming one must
  // not change the other.
  EXPECT_EQ(hvActionSurfaceWireName(HvActionSurface::voiceConversation), "voice_conversation");
}

// These texts are instructions to the model, so they are compared to the character, dash and
// quotes included.
TEST(ActionCatalogue, ModelFacingTextsAreExact) {
  EXPECT_EQ(hvUiActionByName("set_theme_mode")->description,
            "Switch the app/site light/dark/system theme mode. Reversible and instant.");
  const HvAction* call = hvUiActionByName("start_call");
  // ASSERT stops the test when the count is wrong; with EXPECT the next check would index
  // params[2] past the end.
  ASSERT_EQ(call->params.size(), 3u);
  EXPECT_EQ(call->params[2].description,
            "What the user asked to be said on this call (e.g. \"tell her I'll be late\"). Shown to the USER on the "
            "confirm dialog and the call screen as a reminder — it is NOT spoken by the assistant and is never sent to "
            "the callee.");
  // Only the start and the end of this text are pinned; the example names between them may vary.
  EXPECT_TRUE(hvUiActionByName("lookup_contact")
                  ->params[0]
                  .description.startsWith("The name, @handle, email or user id the user said (e.g. 'my wife', '"));
  EXPECT_TRUE(hvUiActionByName("lookup_contact")->params[0].description.endsWith("). Pass what the USER said, not a guess."));
  EXPECT_TRUE(hvUiActionByName("start_ai_phone_call")->description.endsWith(
      "A refusal is a normal outcome — say WHICH refusal it was, never that you are unable to speak on calls."));
}

TEST(ActionCatalogue, ArgumentsAreCheckedInOrder) {
  struct Case {
    const char* action;
    const char* args;
    const char* message;  // empty: passes
  };
  // A null that is present is not a missing argument: {"direction": null} is reported as the value
  // "null", while {"amount": "page"} lacks direction altogether. Values checked against a list are
  // shown as text, so 3 appears as "3", but types are not converted: the text "true" is no boolean
  // and 42 is no string. For an unknown action the name is reported first, whatever its arguments.
  const std::vector<Case> cases = {
      {"scroll", R"({"direction": "down"})", ""},
      {"scroll", R"({"direction": "sideways"})", R"(scroll.direction: "sideways" not in [up, down, top, bottom])"},
      {"scroll", R"({"amount": "page"})", R"(scroll: missing required arg "direction")"},
      {"scroll", R"({"direction": null})", R"(scroll.direction: "null" not in [up, down, top, bottom])"},
      {"scroll", R"({"direction": 3})", R"(scroll.direction: "3" not in [up, down, top, bottom])"},
      {"toggle_setting", R"({"key": "allowSearch", "value": "true"})", "toggle_setting.value: expected boolean"},
      {"toggle_setting", R"({"key": "allowSearch", "value": true})", ""},
      {"toggle_setting", R"({"key": "pin", "value": true})",
       R"(toggle_setting.key: "pin" not in [saveLog, allowPush, showVoiceButton, allowChatNotification, trackUserLocation, allowSearch])"},
      {"toggle_setting", R"({"value": true})", R"(toggle_setting: missing required arg "key")"},
      {"toggle_setting", R"({"key": "saveLog", "value": null})", "toggle_setting.value: expected boolean"},
      {"go_back", R"({})", ""},
      {"go_back", R"({"steps": "1"})", R"(go_back: unknown arg "steps")"},
      {"start_call", R"({"target": "Sam", "mode": "hologram"})", R"(start_call.mode: "hologram" not in [audio, video])"},
      {"start_call", R"({"target": 42})", "start_call.target: expected string"},
      {"start_call", R"({"target": null})", "start_call.target: expected string"},
      {"start_call", R"({"target": "Sam", "message": "hi"})", ""},
      // What only the confirmation may decide is never taken from the model.
      {"start_call", R"({"target": "Sam", "approvedCallTargetId": "u-1"})", R"(start_call: unknown arg "approvedCallTargetId")"},
      {"start_call", R"({"target": "Sam", "confirmRefusal": {"error": "x"}})", R"(start_call: unknown arg "confirmRefusal")"},
      {"start_ai_phone_call", R"({"reason": "Book a table", "aiSpokenCallPlan": {}})",
       R"(start_ai_phone_call: unknown arg "aiSpokenCallPlan")"},
      {"start_ai_phone_call", R"({"reason": "Book a table", "mustSay": "one text"})", ""},
      {"start_ai_phone_call", R"({"userId": "u-1"})", R"(start_ai_phone_call: missing required arg "reason")"},
      {"open_front_door", R"({"bogus": 1})", "unknown action: open_front_door"},
  };
  // EXPECT lets the loop go on after a failed row, and the streamed action and arguments tell
  // which row it was.
  for (const Case& c : cases)
    EXPECT_EQ(validationMessage(c.action, catalogueJson(c.args)), QString::fromUtf8(c.message)) << c.action << " " << c.args;
}

TEST(ActionCatalogue, ResultsCarryOnlyTheKeysTheyHave) {
  EXPECT_EQ(ClientActionResult::fail("nope").toJson(), catalogueJson(R"({"ok": false, "error": "nope"})"));
  // The extra parentheses keep the commas inside the braces from being read by the macro as
  // separate arguments.
  EXPECT_EQ((ClientActionResult{true, std::nullopt, std::nullopt}.toJson()), catalogueJson(R"({"ok": true})"));
  // A value of false still gets its key: what counts is whether the optional is set, not whether
  // the value is true.
  EXPECT_EQ(ClientActionResult::success(QJsonValue(false)).toJson(), catalogueJson(R"({"ok": true, "value": false})"));
  // An outcome puts the result's keys beside callId and action in one flat object, not in a nested
  // one.
  EXPECT_EQ((ClientActionOutcome{"end_call", QString("c-1"), ClientActionResult::fail("x")}.toJson()),
            catalogueJson(R"({"callId": "c-1", "action": "end_call", "ok": false, "error": "x"})"));
  // An unset call id leaves its key out, whereas an empty action name is still written.
  EXPECT_EQ((ClientActionOutcome{"", std::nullopt, ClientActionResult::success(QJsonValue(1))}.toJson()),
            catalogueJson(R"({"action": "", "ok": true, "value": 1})"));
  EXPECT_EQ(ActionValidationError("m").toString(), "ActionValidationError: m");
}
