// The host's side of the remote-control channel: the event translation as a
// table, and the channel's answers.

#include "recording_input_backend.h"

#include "remote_input/remote_event_translation.h"
#include "remote_input/remote_input_injector.h"

#include <gtest/gtest.h>

#include <QVariantMap>

using namespace remote_input_injector;

namespace remote_input_injector {
// Feeds event maps to InjectRemoteEvent() and compares the inputs that reach a recording backend,
// then calls the channel's methods and checks the answers. Small builders spell out the expected
// inputs, a table of rows drives one parameterised test, and Answer notes the replies. PrintTo()
// has to stand in the namespace of InjectedInput, where GoogleTest finds it by the argument's type
// and prints mismatches through describe().
void PrintTo(const InjectedInput& input, std::ostream* os) { *os << describe(input).toStdString(); }
}  // namespace remote_input_injector

namespace {

// Takes absolute units of 0..65535, not pixels, so the backend's screen size does not enter into
// the expected values.
InjectedInput moveTo(int x, int y) { return InjectedInput::mouse(kMouseMove | kMouseAbsolute, x, y); }
InjectedInput button(int flags) { return InjectedInput::mouse(flags); }
// The two zeros are the position; the wheel amount comes after them.
InjectedInput vwheel(int amount) { return InjectedInput::mouse(kMouseWheel, 0, 0, amount); }
InjectedInput hwheel(int amount) { return InjectedInput::mouse(kMouseHWheel, 0, 0, amount); }
InjectedInput keyDown(int vk) { return InjectedInput::key(vk, 0, 0); }
InjectedInput keyUp(int vk) { return InjectedInput::key(vk, 0, kKeyUp); }
// Text travels without a key code: the first argument is 0 and the UTF-16 unit takes the second
// place, the reverse of keyDown() and keyUp().
InjectedInputs unit(char16_t u) {
  return {InjectedInput::key(0, u, kKeyUnicode), InjectedInput::key(0, u, kKeyUnicode | kKeyUp)};
}

struct Row {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  QVariantMap event;
  InjectedInputs expected;
};

class TranslationTest : public ::testing::TestWithParam<Row> {};

TEST_P(TranslationTest, InjectsExactlyTheseInputs) {
  RecordingInputBackend backend;
  InjectRemoteEvent(backend, GetParam().event);
  // Compares the whole list, so an extra input or a wrong order fails as well.
  EXPECT_EQ(backend.sent, GetParam().expected);
}

const Row rows[] = {
    // Absolute coordinates over 0..65535 and clamping.
    {"move_corner", {{"k", "pointerMove"}, {"x", 0.0}, {"y", 1.0}}, {moveTo(0, 65535)}},
    {"move_middle", {{"k", "pointerMove"}, {"x", 0.5}, {"y", 0.25}}, {moveTo(32768, 16384)}},
    {"move_clamped", {{"k", "pointerMove"}, {"x", 1.7}, {"y", -0.2}}, {moveTo(65535, 0)}},
    {"move_integer_args", {{"k", "pointerMove"}, {"x", 1}, {"y", qint64(0)}}, {moveTo(65535, 0)}},
    {"move_missing_and_wrong_types", {{"k", "pointerMove"}, {"x", "0.5"}}, {moveTo(0, 0)}},
    // Buttons: the move, then the button's flag.
    {"down_left_default", {{"k", "pointerDown"}, {"x", 0.5}, {"y", 0.5}}, {moveTo(32768, 32768), button(kMouseLeftDown)}},
    {"down_right", {{"k", "pointerDown"}, {"x", 0.0}, {"y", 0.0}, {"b", "right"}}, {moveTo(0, 0), button(kMouseRightDown)}},
    {"up_middle", {{"k", "pointerUp"}, {"x", 0.0}, {"y", 0.0}, {"b", "middle"}}, {moveTo(0, 0), button(kMouseMiddleUp)}},
    {"up_unknown_is_left", {{"k", "pointerUp"}, {"x", 0.0}, {"y", 0.0}, {"b", "thumb"}}, {moveTo(0, 0), button(kMouseLeftUp)}},
    // Wheel: dy 50 is one notch toward the user, dx to the right; rounding halves away from zero.
    {"scroll_down_one_notch", {{"k", "pointerScroll"}, {"dy", 50.0}}, {vwheel(-120)}},
    {"scroll_both_vertical_first", {{"k", "pointerScroll"}, {"dx", 25.0}, {"dy", -100.0}}, {vwheel(240), hwheel(60)}},
    {"scroll_halves_round_away", {{"k", "pointerScroll"}, {"dx", -0.625}, {"dy", 1.875}}, {vwheel(-5), hwheel(-2)}},
    {"scroll_rounds_to_zero", {{"k", "pointerScroll"}, {"dx", 0.2}, {"dy", -0.2}}, {}},
    {"scroll_integer_dy", {{"k", "pointerScroll"}, {"dy", -25}}, {vwheel(60)}},
    // Keys: the layout's key, no modifier; nothing outside 1..65535 or without a key.
    {"key_down_letter", {{"k", "keyDown"}, {"kc", 97}}, {keyDown('A')}},
    {"key_up_capital_same_key", {{"k", "keyUp"}, {"kc", 65}}, {keyUp('A')}},
    {"key_real_code_cut", {{"k", "keyDown"}, {"kc", 97.9}}, {keyDown('A')}},
    {"key_without_layout_key", {{"k", "keyDown"}, {"kc", 0x20ac}}, {}},
    {"key_out_of_range", {{"k", "keyDown"}, {"kc", qint64(0x100000061)}}, {}},
    {"key_zero", {{"k", "keyUp"}, {"kc", 0}}, {}},
    // Text: one Unicode down and up per UTF-16 unit, a surrogate pair as two.
    {"text_ascii", {{"k", "text"}, {"t", "Hi"}}, unit('H') + unit('i')},
    {"text_surrogate_pair", {{"k", "text"}, {"t", QString::fromUtf8("\xF0\x9F\x98\x80")}}, unit(0xd83d) + unit(0xde00)},
    {"text_empty", {{"k", "text"}, {"t", ""}}, {}},
    // Unknown, empty and missing kinds inject nothing.
    {"kind_unknown", {{"k", "grantControl"}}, {}},
    {"kind_missing", {{"x", 0.5}}, {}},
    {"kind_not_text", {{"k", 3}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Events, TranslationTest, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

// Remembers the one answer of a call.
struct Answer : MethodResult {
  // Kept apart from Answer because the handler owns the Answer and may destroy it before the test
  // reads what was noted.
  struct Seen {
    QString kind;
    QVariant value;
    int count = 0;
  };
  explicit Answer(std::shared_ptr<Seen> seen) : seen(std::move(seen)) {}
  void success(const QVariant& value) override { note("success", value); }
  void error(const QString&, const QString&, const QVariant&) override { note("error", {}); }
  void notImplemented() override { note("notImplemented", {}); }
  // Counts the replies as well as keeping the last, so a second reply to one call shows up. Errors
  // and notImplemented leave an invalid value.
  void note(const char* kind, const QVariant& value) {
    seen->kind = QString::fromLatin1(kind);
    seen->value = value;
    ++seen->count;
  }
  std::shared_ptr<Seen> seen;
};

// The result is read as soon as this returns, so the handler has to reply before
// HandleRemoteControlCall() comes back.
std::shared_ptr<Answer::Seen> call(InputBackend& backend, const QString& method, const QVariant& arguments = {}) {
  auto seen = std::make_shared<Answer::Seen>();
  HandleRemoteControlCall(backend, MethodCall{method, arguments}, std::make_unique<Answer>(seen));
  return seen;
}

TEST(RemoteControlChannel, AnswersEveryMethodOnceAndNeverWithAnError) {
  RecordingInputBackend backend;
  auto ready = call(backend, "ensureReady");
  EXPECT_EQ(ready->kind, "success");
  EXPECT_EQ(ready->value, QVariant(true));
  backend.available = false;
  EXPECT_EQ(call(backend, "ensureReady")->value, QVariant(false));

  auto size = call(backend, "screenSize");
  // QVariant compares numbers across types, so an integer 2560 would pass the next check; the type
  // needs a check of its own.
  EXPECT_EQ(size->value.toMap().value("width").typeId(), QMetaType::Double);
  EXPECT_EQ(size->value.toMap(), (QVariantMap{{"width", 2560.0}, {"height", 1440.0}}));

  // An argument that is no map still gets success with true, but injects nothing.
  auto notAMap = call(backend, "inject", QStringLiteral("pointerMove"));
  EXPECT_EQ(notAMap->value, QVariant(true));
  EXPECT_TRUE(backend.sent.isEmpty());
  // The extra "type" field does not disturb the translation.
  auto injected = call(backend, "inject", QVariantMap{{"type", "remoteControl"}, {"k", "pointerMove"}, {"x", 1.0}, {"y", 1.0}});
  EXPECT_EQ(injected->value, QVariant(true));
  EXPECT_EQ(backend.sent, InjectedInputs{moveTo(65535, 65535)});

  auto other = call(backend, "launchMissiles");
  EXPECT_EQ(other->kind, "notImplemented");
  for (const auto& seen : {ready, size, notAMap, injected, other}) EXPECT_EQ(seen->count, 1);
}

}  // namespace
