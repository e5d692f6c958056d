// Copying and forwarding direct messages, and the message menu's actions
// and place.

#include "features/messages/data/forward_payload.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_menu_rules.h"
#include "features/messages/data/message_text_markup.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// U+21AA is a hooked arrow. The name's end below is U+2063, which draws nothing, so writing it by
// number keeps it visible in the source.
const QString mark = QString(QChar(0x21AA)) + " ";
const QString nameEnd = QString(QChar(0x2063));

// The body goes in untrimmed, so an expected value must already hold the trimmed text: a row with
// " hi " is compared with forwarded("Ann", "hi").
QString forwarded(const QString& name, const QString& body) { return mark + name + nameEnd + "\n" + body; }

// The row is taken by value, so a literal at the call can be stamped and returned. The stamp is in
// milliseconds since the epoch.
QVariantMap at(qint64 ms, QVariantMap row) {
  row["timestamp"] = ms;
  return row;
}

}  // namespace

TEST(ForwardPayload, CopyTextIsOneLinePerCopyableRowOldestFirst) {
  const QVariantMap voice = at(1000, {{"type", "voice"}, {"audio", "UklGRg=="}});
  const QVariantMap text = at(2000, {{"body", "  hi "}});
  const QVariantMap file = at(3000, {{"attachment", QVariantMap{{"fileName", " a.pdf "}}}});
  // The rows go in newest first, at 3000, 2000 and 1000, and come out oldest first. Both the body
  // and the file name lose their outer spaces.
  EXPECT_EQ(buildCopyText({file, text, voice}), "[Voice message]\nhi\n[Attachment: a.pdf]");

  struct Case {
    QVariantMap row;
    QString copy;
  };
  // These cases fix which field wins. A body that is present hides text even when it is only
  // spaces, an attachment with a blank name gives no line even on a voice row, and audio makes a
  // row a voice message although its type says text. A forwarded body is copied without its
  // header.
  const Case cases[] = {
      {{{"body", forwarded("Ann", " the text ")}}, "the text"},
      {{{"body", "shown"}, {"isDeleted", true}}, ""},
      {{{"text", "from text"}}, "from text"},
      {{{"body", "   "}, {"text", "not read"}}, ""},
      {{{"attachment", QVariantMap{{"fileName", "  "}}}, {"type", "voice"}}, ""},
      {{{"type", "voice"}}, "[Voice message]"},
      {{{"audio", "AAAA"}, {"type", "text"}}, "[Voice message]"},
      // A time of any readable form orders; an unreadable one is the oldest.
      {{{"body", "x"}, {"timestamp", "garbage"}}, "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(buildCopyText({c.row}), c.copy) << c.row.value("body").toString().toStdString();
  // Three forms of time meet in one sort: the number 5000, an ISO text one second after the epoch
  // (1000) and a QDateTime at 0. The order is therefore 0, 1000, 5000.
  EXPECT_EQ(buildCopyText({at(5000, {{"body", "late"}}), QVariantMap{{"body", "early"}, {"timestamp", "1970-01-01T00:00:01Z"}},
                           QVariantMap{{"body", "first"}, {"timestamp", QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)}}}),
            "first\nearly\nlate");
  // With no copyable row the result is an empty string, not a blank line.
  EXPECT_EQ(buildCopyText({QVariantMap{{"isDeleted", true}, {"body", "gone"}}}), "");
}

TEST(ForwardPayload, WholeMessageCopy) {
  // Each part is trimmed first, and a blank part takes its separator with it. Without a name the
  // dot goes, without name and time the whole header line goes, and without a body no line break
  // follows the name.
  EXPECT_EQ(formatWholeMessageCopy(" hi ", " You ", "Mar 1, 2026 • 10:00"), "You · Mar 1, 2026 • 10:00\nhi");
  EXPECT_EQ(formatWholeMessageCopy(" hi ", "", " "), "hi");
  EXPECT_EQ(formatWholeMessageCopy("", "Ann", ""), "Ann");
  EXPECT_EQ(formatWholeMessageCopy("hi", "", "10:00"), "10:00\nhi");
}

TEST(ForwardPayload, Payloads) {
  // localPath names a file on this machine. The expected attachment payload keeps the url and the
  // file name and leaves the path out.
  const QVariantMap attachment{{"url", "https://x.io/a.pdf"}, {"fileName", "a.pdf"}, {"localPath", "/home/u/a.pdf"}};
  struct Case {
    const char* what;
    QVariantMap row;
    // An empty optional is the expected answer for a row that cannot be forwarded.
    std::optional<ForwardPayload> payload;
  };
  // After the kind and the text come the audio and the attachment, at most one of them filled. A
  // body that already carries Bob's header is kept as it is when Ann is passed as the name, so
  // headers do not pile up. Audio goes out byte for byte, with its spaces.
  const Case cases[] = {
      {"text", {{"body", " hi "}}, ForwardPayload{MessageKind::text, forwarded("Ann", "hi"), std::nullopt, std::nullopt}},
      {"already forwarded keeps its first sender", {{"body", forwarded("Bob", "hi")}},
       ForwardPayload{MessageKind::text, forwarded("Bob", "hi"), std::nullopt, std::nullopt}},
      {"attachment without its path", {{"attachment", attachment}, {"body", " see "}, {"text", "not read"}},
       ForwardPayload{MessageKind::attachment, forwarded("Ann", "see"), std::nullopt,
                      QVariantMap{{"url", "https://x.io/a.pdf"}, {"fileName", "a.pdf"}}}},
      {"empty attachment map goes as text", {{"attachment", QVariantMap{}}, {"body", "caption"}},
       ForwardPayload{MessageKind::text, forwarded("Ann", "caption"), std::nullopt, std::nullopt}},
      {"voice untrimmed and without a header", {{"audio", " AAAA "}, {"type", "text"}, {"body", "x"}},
       ForwardPayload{MessageKind::voice, "", " AAAA ", std::nullopt}},
      {"voice without audio", {{"type", "voice"}, {"body", "x"}}, std::nullopt},
      {"deleted", {{"body", "x"}, {"isDeleted", true}}, std::nullopt},
      {"empty body", {{"body", "  "}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(buildForwardPayload(c.row, "Ann"), c.payload) << c.what;

  const auto names = [](const QVariantMap& row) { return row.value("from").toString(); };
  // The stamps are 2, 1 and 3. The deleted row drops out and the rest are sorted oldest first,
  // each with the header name that the callback reads from its own row.
  const QList<ForwardPayload> payloads = buildForwardPayloads(
      {at(2, {{"body", "second"}, {"from", "Bob"}}), at(1, {{"body", "first"}, {"from", "Ann"}}),
       at(3, {{"body", "gone"}, {"isDeleted", true}})},
      names);
  ASSERT_EQ(payloads.size(), 2);
  EXPECT_EQ(payloads[0].text, forwarded("Ann", "first"));
  EXPECT_EQ(payloads[1].text, forwarded("Bob", "second"));
}

TEST(ForwardTarget, APersonAndAGroupWithOneIdAreTwoTargets) {
  const ForwardTarget person{"42", false}, group{"42", true};
  EXPECT_NE(person, group);
  EXPECT_EQ(person, (ForwardTarget{"42", false}));
  // The third entry equals group, so the set ends up with two. This needs the hash and the
  // equality to take in the group flag as well as the id.
  const QSet<ForwardTarget> chosen{person, group, ForwardTarget{"42", true}};
  EXPECT_EQ(chosen.size(), 2);
  // The prefix keeps the two apart in text form too, where the bare id 42 would be the same for
  // both.
  EXPECT_EQ(person.toString(), "dm:42");
  EXPECT_EQ(group.toString(), "group:42");
}

TEST(MessageMenu, Actions) {
  using A = MessageMenuAction;
  MessageMenuContext ownText;
  ownText.isMine = true;
  ownText.hasText = true;
  ownText.isStarred = true;
  ownText.hasServerId = true;
  MessageMenuContext peerPicture;
  peerPicture.kind = MessageKind::attachment;
  peerPicture.hasAttachment = true;
  peerPicture.hasLocalCopy = true;
  peerPicture.hasServerId = true;
  // The variants are copies with one flag changed, so a difference in their menus comes from that
  // flag alone. Losing the server id takes away pin and leaves the rest.
  MessageMenuContext peerPictureNoId = peerPicture;
  peerPictureNoId.hasServerId = false;
  MessageMenuContext ownVoicePinned;
  ownVoicePinned.isMine = true;
  ownVoicePinned.kind = MessageKind::voice;
  ownVoicePinned.isPinned = true;
  ownVoicePinned.hasServerId = true;
  // For one's own text the missing server id takes away both pin and edit, while info stays.
  MessageMenuContext ownTextUnsent = ownText;
  ownTextUnsent.hasServerId = false;
  // Without a local copy, save stands where deleteLocalCopy stood.
  MessageMenuContext undownloaded = peerPicture;
  undownloaded.hasLocalCopy = false;
  // isDeleted outweighs every other flag set here: the menu is empty.
  MessageMenuContext deleted = ownText;
  deleted.isDeleted = true;

  struct Case {
    const char* what;
    MessageMenuContext context;
    // The lists are compared element by element, so the order of the entries is checked as well.
    QList<A> actions;
  };
  const Case cases[] = {
      {"own starred text", ownText,
       {A::reply, A::forward, A::copy, A::copyMessage, A::unstar, A::pin, A::edit, A::info, A::select,
        A::deleteMessage}},
      {"peer's downloaded picture", peerPicture,
       {A::reply, A::forward, A::star, A::pin, A::deleteLocalCopy, A::select, A::deleteMessage}},
      {"without a server id", peerPictureNoId,
       {A::reply, A::forward, A::star, A::deleteLocalCopy, A::select, A::deleteMessage}},
      {"not downloaded", undownloaded, {A::reply, A::forward, A::star, A::pin, A::save, A::select, A::deleteMessage}},
      {"own pinned voice: no edit", ownVoicePinned,
       {A::reply, A::forward, A::star, A::unpin, A::info, A::select, A::deleteMessage}},
      {"own text not yet on the server", ownTextUnsent,
       {A::reply, A::forward, A::copy, A::copyMessage, A::unstar, A::info, A::select, A::deleteMessage}},
      {"deleted", deleted, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(buildMessageMenuActions(c.context), c.actions) << c.what;
}

TEST(MessageMenu, Position) {
  struct Case {
    QSizeF menu;
    QPointF anchor, expected;
  };
  // The area is 800 by 600 with a margin of 8, so a 260 by 300 menu may start at x = 532 and y =
  // 292 at the furthest. Sideways it is pushed back to that limit. Downwards it flips above the
  // anchor instead: 500 - 300 = 200. Where the flip would leave the top, as with 293 - 300 = -7,
  // it stops at 8.
  const Case cases[] = {
      {{260, 300}, {700, 500}, {532, 200}},
      {{260, 300}, {2, 2}, {8, 8}},
      {{260, 300}, {100, 100}, {100, 100}},
      {{260, 500}, {100, 200}, {100, 8}},
      // Exactly the margin left on the right and at the bottom still fits.
      {{260, 300}, {532, 292}, {532, 292}},
      {{260, 300}, {533, 293}, {532, 8}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clampMenuPosition(c.menu, {800, 600}, c.anchor), c.expected) << c.anchor.x() << "," << c.anchor.y();
}
