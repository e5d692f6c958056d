// Spoken lines brought into an AI chat room: the room they belong to,
// whether it already shows them, and each line added once.

#include "features/voice_ai/voice_room_lines.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

// Checks the helpers that merge spoken lines into a chat room, on plain values without a backend
// or clock. Two builders make the messages and the room, and a spoken line is a text with a flag
// that is true for the user.
ChatMessage said(const QString& role, const QString& text) {
  ChatMessage m;
  m.role = role;
  m.text = text;
  return m;
}

ChatRoom roomWith(QList<ChatMessage> messages) {
  ChatRoom room;
  room.id = "room-1";
  room.server = "cloud";
  room.model = "gpt";
  room.messages = std::move(messages);
  return room;
}

TEST(VoiceRoomLines, TheConversationsOwnRoomWinsOverTheOneOnScreen) {
  // The conversation's own room id is trimmed first; if nothing is left, the room on screen is
  // used.
  EXPECT_EQ(VoiceRoomLines::targetRoom("  filed-7 ", "room-1"), "filed-7");
  EXPECT_EQ(VoiceRoomLines::targetRoom("   ", "room-1"), "room-1");
  EXPECT_EQ(VoiceRoomLines::targetRoom("", ""), "");
}

TEST(VoiceRoomLines, ARoomShowsTheConversationWhenItHasTheLastLinesWords) {
  const ChatRoom room = roomWith({said("user", "Hi"), said("assistant", " The light is on. ")});
  // With no spoken line there is nothing missing, so the room counts as showing the conversation.
  EXPECT_TRUE(VoiceRoomLines::roomShowsLastSpokenLine(room, {}));
  EXPECT_TRUE(VoiceRoomLines::roomShowsLastSpokenLine(room, {{"Hi", true}, {"The light is on.", false}}));
  // Only the last line matters. It is blank here, so the answer is true although "new" is not in
  // the room.
  EXPECT_TRUE(VoiceRoomLines::roomShowsLastSpokenLine(room, {{"new", false}, {"   ", true}}));
  EXPECT_FALSE(VoiceRoomLines::roomShowsLastSpokenLine(room, {{"Hi", true}, {"Anything else?", false}}));
}

TEST(VoiceRoomLines, SpokenLinesAreAddedOnceAfterTheRoomsMessages) {
  // The caller passes the time in, so the dates can be compared exactly.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1767000000000, Qt::UTC);
  const ChatRoom room = roomWith({said("user", "Hi")});
  const auto added = VoiceRoomLines::withSpokenTurns(
      room, "room-1", {{" Hi ", true}, {"Hello!", false}, {"Hello!", false}, {"  ", true}, {"Hi", false}}, now);
  // Lines are compared by trimmed text and role: of five, the blank one and two repeats drop out
  // and two are added.
  ASSERT_TRUE(added);
  QStringList rows;
  for (const auto& m : added->messages) rows << m.role + ":" + m.text;
  // The user's "Hi" is already there; the assistant's "Hi" is another line.
  EXPECT_EQ(rows, (QStringList{"user:Hi", "assistant:Hello!", "assistant:Hi"}));
  EXPECT_EQ(added->id, "room-1");
  EXPECT_EQ(added->server, "cloud");
  EXPECT_EQ(added->messages.last().createdDate, now);
  // An empty result means that nothing was new, so a repeated merge changes nothing.
  EXPECT_EQ(VoiceRoomLines::withSpokenTurns(*added, "room-1", {{"Hello!", false}}, now), std::nullopt);
}

TEST(VoiceRoomLines, WithoutARoomTheLinesMakeARealtimeRoom) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1767000000000, Qt::UTC);
  const auto made = VoiceRoomLines::withSpokenTurns(std::nullopt, "", {{"What time is it?", true}, {"Noon.", false}}, now);
  ASSERT_TRUE(made);
  // The id stays empty, as there was no room to take one from.
  EXPECT_EQ(made->id, "");
  EXPECT_EQ(made->server, "realtime");
  EXPECT_EQ(made->model, "");
  EXPECT_EQ(made->createdDate, now);
  EXPECT_EQ(made->messages.size(), 2);
}

}  // namespace
