// The line and event records, and the readers of what a driver sends: line
// maps, state and event words, events nested or flat.

#include "phone_lines/phone_line_printers.h"
#include "support/qt_printers.h"

#include "features/phone_lines/data/datasources/native_phone_line_gateway.h"
#include "features/phone_lines/domain/phone_line.h"

#include <gtest/gtest.h>

#include <QSet>

#include <optional>
#include <vector>

namespace {

using Native = NativePhoneLineGateway;

// Pins the line and event records as plain values, then the static readers that build them from
// driver data. The record tests cover equality, hash, text forms and copyWith. The reader tests
// are mostly tables that pair a QVariant with the expected result, where nullopt means that the
// input is dropped instead of raising an error. One rule runs through lines, lists and events
// alike: without a usable id there is no line, and without a line there is no event. The readers
// are called directly, so no native side is registered here.
TEST(PhoneLineRecords, EqualityHashAndTextForms) {
  const PhoneLine a("L1", "Front desk", "Desk adapter", PhoneLineState::ringing, QStringLiteral("+441234"));
  EXPECT_EQ(a.toString(),
            "PhoneLine(id: L1, label: Front desk, adapter: Desk adapter, state: PhoneLineState.ringing, "
            "remoteNumber: +441234)");
  // Three arguments are enough for a line: the state starts as idle and the number as absent,
  // which prints as null.
  EXPECT_EQ(PhoneLine("L2", "x", "y").toString(),
            "PhoneLine(id: L2, label: x, adapter: y, state: PhoneLineState.idle, remoteNumber: null)");
  // Each field counts for equality and (here) for the hash.
  const std::vector<PhoneLine> others = {
      a.copyWith({.id = "L9"}),
      a.copyWith({.label = "Back office"}),
      a.copyWith({.adapter = "Other"}),
      a.copyWith({.state = PhoneLineState::inCall}),
      a.copyWith({.clearRemoteNumber = true}),
      a.copyWith({.remoteNumber = ""}),
  };
  QSet<size_t> hashes{qHash(a)};
  for (const auto& other : others) {
    SCOPED_TRACE(other.toString().toStdString());
    EXPECT_NE(other, a);
    hashes.insert(qHash(other));
  }
  // One hash for the original and six for the copies, so 7 means that no two collide. That
  // includes the cleared number and the empty one, which are different values.
  EXPECT_EQ(hashes.size(), 7);
  // Built from scratch instead of copied, to show that equality goes by content. Equal lines must
  // have equal hashes, or QSet and QHash could not find them.
  const PhoneLine same("L1", "Front desk", "Desk adapter", PhoneLineState::ringing, QStringLiteral("+441234"));
  EXPECT_EQ(same, a);
  EXPECT_EQ(qHash(same), qHash(a));

  // A line is busy while ringing or in a call, and not when offline.
  EXPECT_TRUE(a.isBusy());
  EXPECT_TRUE(a.copyWith({.state = PhoneLineState::inCall}).isBusy());
  EXPECT_FALSE(a.copyWith({.state = PhoneLineState::offline}).isBusy());

  const PhoneLineEvent event{PhoneLineEventType::callStarted, a, QStringLiteral("+441234")};
  // The event's text names the line by its id alone, which is why PrintTo adds the full line in
  // test failures.
  EXPECT_EQ(event.toString(), "PhoneLineEvent(type: PhoneLineEventType.callStarted, line: L1, number: +441234)");
  // The event's number is separate from the line's: this one prints null although its line still
  // holds +441234.
  EXPECT_EQ((PhoneLineEvent{PhoneLineEventType::callEnded, a, std::nullopt}).toString(),
            "PhoneLineEvent(type: PhoneLineEventType.callEnded, line: L1, number: null)");
}

TEST(PhoneLineRecords, CopyWithKeepsReplacesOrClearsTheRemoteNumber) {
  const PhoneLine a("L1", "A", "B", PhoneLineState::ringing, QStringLiteral("+1"));
  // A field left out of the argument is kept. An absent number therefore already means "keep", and
  // removing it takes the separate clearRemoteNumber flag.
  EXPECT_EQ(a.copyWith({}).remoteNumber, "+1");
  EXPECT_EQ(a.copyWith({.remoteNumber = "+2"}).remoteNumber, "+2");
  EXPECT_EQ(a.copyWith({.remoteNumber = "+2", .clearRemoteNumber = true}).remoteNumber, std::nullopt)
      << "clearing wins over a given number";
  EXPECT_EQ(a.copyWith({.state = PhoneLineState::idle}).label, "A");
}

// These forms are built into the text of the records tested above, so a changed name shows in both
// places.
TEST(PhoneLineRecords, EnumerationTextForms) {
  EXPECT_EQ(toString(PhoneLineState::idle), "PhoneLineState.idle");
  EXPECT_EQ(toString(PhoneLineState::inCall), "PhoneLineState.inCall");
  EXPECT_EQ(toString(PhoneLineState::offline), "PhoneLineState.offline");
  EXPECT_EQ(toString(PhoneLineEventType::connected), "PhoneLineEventType.connected");
  EXPECT_EQ(toString(PhoneLineEventType::disconnected), "PhoneLineEventType.disconnected");
  EXPECT_EQ(toString(PhoneLineEventType::ringing), "PhoneLineEventType.ringing");
}

TEST(PhoneLineReaders, LineMaps) {
  struct Case {
    const char* label;
    QVariant map;
    std::optional<PhoneLine> line;
  };
  // The adapter name a line gets when its map holds neither "adapter" nor "adapterName".
  const QString usb = QStringLiteral("USB telephony adapter");
  // Traced for {lineId: 7}: there is no "id", so "lineId" is read and becomes the text "7"; there
  // is no "label" or "name", so the label is "7" too. A null first key and an empty one differ:
  // {id: null, lineId: "b"} goes on to "b", while {id: "", lineId: "b"} stops at the empty id and
  // gives no line.
  const std::vector<Case> cases = {
      {"a number id only: the id as text, label the id, the default adapter, idle",
       QVariantMap{{"lineId", 7}}, PhoneLine("7", "7", usb)},
      {"every field under its first key",
       QVariantMap{{"id", "L1"}, {"label", "Desk"}, {"adapter", "Ata"}, {"state", "ringing"}, {"remoteNumber", "+1"}},
       PhoneLine("L1", "Desk", "Ata", PhoneLineState::ringing, QStringLiteral("+1"))},
      {"the second keys",
       QVariantMap{{"lineId", "L2"}, {"name", "Back"}, {"adapterName", "Ata"}, {"number", 555}},
       PhoneLine("L2", "Back", "Ata", PhoneLineState::idle, QStringLiteral("555"))},
      {"the first key wins", QVariantMap{{"id", "a"}, {"lineId", "b"}, {"label", "x"}, {"name", "y"}},
       PhoneLine("a", "x", usb)},
      {"a null first key gives way to the second", QVariantMap{{"id", QVariant()}, {"lineId", "b"}},
       PhoneLine("b", "b", usb)},
      {"a hash map reads the same", QVariantHash{{"id", "h"}}, PhoneLine("h", "h", usb)},
      {"an empty id is dropped", QVariantMap{{"id", ""}, {"lineId", "b"}}, std::nullopt},
      {"a name without an id is dropped", QVariantMap{{"name", "Desk"}}, std::nullopt},
      {"not a map", QVariant(QStringLiteral("L1")), std::nullopt},
      {"nothing", QVariant(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Native::parseLine(c.map), c.line);
  }
}

TEST(PhoneLineReaders, StateWords) {
  // Case is ignored, and several words share a state: "incall", "in_call" and "active" all mean a
  // call. A word that is not known, a null and a number read as idle, so an odd state does not
  // cost the line its place in the list.
  const std::vector<std::pair<QVariant, PhoneLineState>> cases = {
      {"ringing", PhoneLineState::ringing},  {"RINGING", PhoneLineState::ringing},
      {"incall", PhoneLineState::inCall},    {"in_call", PhoneLineState::inCall},
      {"ACTIVE", PhoneLineState::inCall},    {"inCall", PhoneLineState::inCall},
      {"Offline", PhoneLineState::offline},  {"disconnected", PhoneLineState::offline},
      {"idle", PhoneLineState::idle},        {"on hold", PhoneLineState::idle},
      {QVariant(), PhoneLineState::idle},    {3, PhoneLineState::idle},
  };
  for (const auto& [word, state] : cases) {
    SCOPED_TRACE(word.toString().toStdString());
    EXPECT_EQ(Native::parseState(word), state);
  }
}

TEST(PhoneLineReaders, ListAnswers) {
  EXPECT_TRUE(Native::parseLines(QVariant()).isEmpty());
  // The map would make a valid line by itself, but a single line is not accepted in place of a
  // list.
  EXPECT_TRUE(Native::parseLines(QVariantMap{{"id", "L1"}}).isEmpty()) << "a map is not a list";
  EXPECT_TRUE(Native::parseLines(QVariantList{}).isEmpty());
  // Five elements go in and the first and last come out. "b" before "a" shows that nothing is
  // sorted.
  const auto lines = Native::parseLines(
      QVariantList{QVariantMap{{"id", "b"}}, 7, QVariant(), QVariantMap{{"id", ""}}, QVariantMap{{"id", "a"}}});
  ASSERT_EQ(lines.size(), 2) << "elements that are not maps or have no id are skipped";
  EXPECT_EQ(lines[0].id, "b") << "in the order received";
  EXPECT_EQ(lines[1].id, "a");
}

TEST(PhoneLineReaders, Events) {
  struct Case {
    const char* label;
    QVariant value;
    std::optional<PhoneLineEvent> event;
  };
  const QString usb = QStringLiteral("USB telephony adapter");
  const PhoneLine ringing("L1", "Desk", usb, PhoneLineState::ringing, QStringLiteral("+1"));
  // The word comes from "type" or else "event", the line from "line" or else the event map itself,
  // the number from the event or else the line. In the flat CALL_ENDED case one map serves as
  // both, so "+44 20" ends up in the event and in its line. With 12 outside and "+9" in the nested
  // line, the event gets "12" and the line keeps "+9". A "line" that is present but not a map
  // drops the event, even with an id beside it.
  const std::vector<Case> cases = {
      {"a nested line; the number from the line",
       QVariantMap{{"type", "ringing"}, {"line", QVariantMap{{"id", "L1"}, {"label", "Desk"}, {"state", "ringing"},
                                                             {"remoteNumber", "+1"}}}},
       PhoneLineEvent{PhoneLineEventType::ringing, ringing, QStringLiteral("+1")}},
      {"the flat CALL_ENDED event with its number: idle without a state word",
       QVariantMap{{"event", "CALL_ENDED"}, {"lineId", "L1"}, {"number", "+44 20"}},
       PhoneLineEvent{PhoneLineEventType::callEnded, PhoneLine("L1", "L1", usb, PhoneLineState::idle, QStringLiteral("+44 20")),
                      QStringLiteral("+44 20")}},
      {"the event's number wins over the line's",
       QVariantMap{{"type", "callStarted"}, {"number", 12}, {"line", QVariantMap{{"id", "L1"}, {"remoteNumber", "+9"}}}},
       PhoneLineEvent{PhoneLineEventType::callStarted, PhoneLine("L1", "L1", usb, PhoneLineState::idle, QStringLiteral("+9")),
                      QStringLiteral("12")}},
      {"type before event", QVariantMap{{"type", "connected"}, {"event", "ringing"}, {"id", "L1"}},
       PhoneLineEvent{PhoneLineEventType::connected, PhoneLine("L1", "L1", usb), std::nullopt}},
      {"call_started and disconnected words", QVariantMap{{"type", "call_started"}, {"id", "L1"}},
       PhoneLineEvent{PhoneLineEventType::callStarted, PhoneLine("L1", "L1", usb), std::nullopt}},
      {"an empty type word is dropped", QVariantMap{{"type", ""}, {"id", "L1"}}, std::nullopt},
      {"an unknown type word is dropped", QVariantMap{{"type", "hold"}, {"id", "L1"}}, std::nullopt},
      {"no type is dropped", QVariantMap{{"id", "L1"}}, std::nullopt},
      {"a line without an id drops the event", QVariantMap{{"type", "ringing"}, {"line", QVariantMap{{"name", "x"}}}},
       std::nullopt},
      {"a line that is not a map drops the event", QVariantMap{{"type", "ringing"}, {"line", "L1"}, {"id", "L1"}},
       std::nullopt},
      {"a number is not an event", QVariant(42), std::nullopt},
      {"nothing is not an event", QVariant(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto got = Native::parseEvent(c.value);
    EXPECT_EQ(got, c.event) << (got ? got->toString().toStdString() : "none");
  }
  // The underscore is optional and case does not count: "callended" here and "CALL_ENDED" in the
  // table give the same type.
  EXPECT_EQ(Native::parseEventType("DISCONNECTED"), PhoneLineEventType::disconnected);
  EXPECT_EQ(Native::parseEventType("callended"), PhoneLineEventType::callEnded);
}

}  // namespace
