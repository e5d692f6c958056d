/*
 * Builds a long two-person conversation and answers the hub's message calls from it. The builder
 * returns rows that are not in time order; each fetch handler asks the `conversation` callback for
 * the rows again, sorts them newest first and cuts out its page. The first fetch of the peer's
 * chat also starts three timers that send an edit, a reaction and a deletion. The edit and the
 * deletion are written to the store too, so later fetches can show them.
 */
#include "demo_thread_history.h"

#include "demo_inbox.h"

#include "support/fake_hub.h"

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

QString hoursAgo(double hours) {
  return QDateTime::currentDateTimeUtc().addSecs(qint64(-hours * 3600)).toString(Qt::ISODateWithMs);
}

// Half a second of a 440 Hz tone, 8 kHz mono 16-bit WAV, as Base64.
QString toneBase64() {
  constexpr int rate = 8000;
  // Half a second is 4000 samples, or 8000 bytes at two bytes each.
  constexpr int samples = rate / 2;
  QByteArray wav;
  QDataStream out(&wav, QIODevice::WriteOnly);
  // QDataStream writes big-endian by default, but WAV numbers are little-endian.
  out.setByteOrder(QDataStream::LittleEndian);
  // Raw bytes, because streaming a char pointer with << would put a length before the four
  // letters.
  const auto tag = [&](const char* t) { out.writeRawData(t, 4); };
  tag("RIFF");
  // The RIFF size leaves out its own first 8 bytes: the 44 byte header counts as 36, plus 8000 of
  // samples gives 8036.
  out << quint32(36 + samples * 2);
  tag("WAVE");
  tag("fmt ");
  // A 16 byte format block: PCM, one channel, 8000 samples and 16000 bytes per second, 2 bytes per
  // sample frame, 16 bits.
  out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
  tag("data");
  out << quint32(samples * 2);
  // The peak of 9000 stays well inside the 16-bit limit of 32767. 440 Hz over half a second is 220
  // whole cycles, so the tone ends close to zero, without a click.
  for (int i = 0; i < samples; ++i)
    out << qint16(std::lround(9000 * std::sin(2 * std::numbers::pi * 440 * i / rate)));
  return QString::fromLatin1(wav.toBase64());
}

// A missing or unreadable timestamp gives an invalid QDateTime.
QDateTime timeOf(const QJsonValue& m) {
  return QDateTime::fromString(m.toObject().value(QStringLiteral("timestamp")).toString(), Qt::ISODateWithMs);
}

// The sort is stable, so rows with equal times keep the order in which the conversation gave them.
QJsonArray newestFirst(QJsonArray rows) {
  QList<QJsonValue> list(rows.begin(), rows.end());
  std::stable_sort(list.begin(), list.end(), [](const QJsonValue& a, const QJsonValue& b) { return timeOf(a) > timeOf(b); });
  QJsonArray out;
  for (const QJsonValue& v : list) out.append(v);
  return out;
}

}  // namespace

// Index 0 is the newest of the 300 and higher indexes are older: 299 lies 24 + 119.6 = 143.6 hours
// back. The rows added after the loop are 4 to 7 hours old, newer than all of these. The album's
// photos are 36 seconds apart, share one albumId, and only the last has a caption.
QJsonArray threadHistoryDemoMessages(const QString& me, const QString& peer) {
  const QStringList lines = {
      "Did you see the new schedule for the heating?", "Yes, it starts at six now.",
      "Can you check the garage camera later?", "Sure, after dinner.",
      "The hallway light stayed on all night.", "I'll add it to the evening scene.",
      "Shopping list: milk, bread, batteries for the sensor.", "Got it 👍",
      "Are we meeting on Saturday?", "Saturday works, around ten?",
  };
  QJsonArray rows;
  // 300 messages, one every 24 minutes: five days back from about a day ago.
  for (int i = 0; i < 300; ++i) {
    // Every third message is mine: 1, 4, 7 and so on. Messages 2 and 3 are therefore the peer's,
    // which the live edit and deletion below rely on when they name the peer as sender.
    const bool mine = i % 3 == 1;
    // The index is padded to three digits, so 2 becomes demo-h002. The live changes below use
    // these ids literally.
    QJsonObject m{{"id", QStringLiteral("demo-h%1").arg(i, 3, 10, QChar('0'))},
                  {"from", mine ? me : peer},
                  {"to", mine ? peer : me},
                  {"body", lines.at(i % lines.size())},
                  {"timestamp", hoursAgo(24 + i * 0.4)},
                  {"isDelivered", true},
                  {"isRead", true}};
    if (i == 12)
      m.insert("reactions", QJsonArray{QJsonObject{{"userId", me}, {"emoji", "😂"}, {"reactedAt", hoursAgo(28)}},
                                       QJsonObject{{"userId", peer}, {"emoji", "😂"}, {"reactedAt", hoursAgo(28)}}});
    // Message 40 was sent 24 + 16 = 40 hours ago, so a pin from 30 hours ago comes after it. The
    // body inserted here replaces the one set above.
    if (i == 40) {
      m.insert("isPinned", true);
      m.insert("pinnedAt", hoursAgo(30));
      m.insert("pinnedByUserId", peer);
      m.insert("body", "Wi-Fi for guests: Halvix-Guest / sunflower42");
    }
    rows.append(m);
  }
  // An album of three photos sent together, a file and a voice note.
  for (int k = 0; k < 3; ++k)
    rows.append(QJsonObject{{"id", QStringLiteral("demo-album-%1").arg(k)},
                            {"from", peer},
                            {"to", me},
                            {"body", k == 2 ? QStringLiteral("The view from the cabin") : QString()},
                            {"timestamp", hoursAgo(6 - k * 0.01)},
                            {"isDelivered", true},
                            {"attachment", QJsonObject{{"url", QStringLiteral("https://www.halvix.test/media/cabin-%1.jpg").arg(k)},
                                                       {"fileName", QStringLiteral("cabin-%1.jpg").arg(k)},
                                                       {"mimeType", "image/jpeg"},
                                                       {"kind", "image"},
                                                       {"albumId", "demo-cabin"}}}});
  rows.append(QJsonObject{{"id", "demo-file-1"},
                          {"from", me},
                          {"to", peer},
                          {"body", "The floor plan"},
                          {"timestamp", hoursAgo(5)},
                          {"isDelivered", true},
                          {"isRead", true},
                          {"attachment", QJsonObject{{"url", "https://www.halvix.test/media/floor-plan.pdf"},
                                                     {"fileName", "floor-plan.pdf"},
                                                     {"mimeType", "application/pdf"},
                                                     {"kind", "file"},
                                                     {"sizeBytes", 482113}}}});
  // Links, which the conversation's shared media lists.
  rows.append(QJsonObject{{"id", "demo-link-1"},
                          {"from", peer},
                          {"to", me},
                          {"body", "The cabin booking: https://www.halvix.test/cabin/booking"},
                          {"timestamp", hoursAgo(7)},
                          {"isDelivered", true}});
  rows.append(QJsonObject{{"id", "demo-link-2"},
                          {"from", me},
                          {"to", peer},
                          {"body", "That soup recipe: www.halvix.test/recipes/soup"},
                          {"timestamp", hoursAgo(6.5)},
                          {"isDelivered", true},
                          {"isRead", true}});
  // The sound travels inside the message as Base64, with no attachment or link to fetch.
  rows.append(QJsonObject{{"id", "demo-voice-1"},
                          {"from", peer},
                          {"to", me},
                          {"body", ""},
                          {"type", "voice"},
                          {"audio", toneBase64()},
                          {"timestamp", hoursAgo(4)},
                          {"isDelivered", true}});
  return rows;
}

// The hub is kept as a plain pointer and the store as a QPointer, which turns null if the store is
// destroyed first. The handlers outlive this call, so they capture the ids by value.
void addThreadHistoryDemo(FakeHub& hub, const QString& me, const QString& peer,
                          std::function<QJsonArray(const QString& who)> conversation, DemoInbox& kept) {
  FakeHub* h = &hub;
  QPointer<DemoInbox> store(&kept);
  // Runs the callback anew for each request instead of caching rows, so changes in the store are
  // picked up.
  const auto history = [conversation](const QString& who) { return newestFirst(conversation(who)); };
  // Shared by the copies of liveChanges in two handlers; a plain bool captured by value would let
  // each of them start the changes once.
  auto opened = std::make_shared<bool>(false);
  // A few seconds after the chat first opens, the peer edits one message and
  // deletes another; the store keeps both, so a reload shows them so.
  const auto liveChanges = [h, store, opened, me, peer] {
    if (std::exchange(*opened, true)) return;
    // Passing the hub as context drops the pending timer if the hub is destroyed, so `h` is not
    // used after that.
    QTimer::singleShot(4000, h, [h, store, me, peer] {
      const QString text = QStringLiteral("Can you check the garage camera tonight?");
      // One string for both the store and the event, so a reload shows the same edit time as the
      // live change.
      const QString at = hoursAgo(0);
      if (store) store->edit(QStringLiteral("demo-h002"), text, at);
      h->sendEvent(QStringLiteral("DirectMessageEdited"),
                   QJsonArray{QJsonObject{{"id", "demo-h002"}, {"from", peer}, {"to", me},
                                          {"text", text}, {"isEdited", true}, {"editedAt", at}}});
    });
    // This reaction is only sent as an event and not written to the store, unlike the edit and the
    // deletion.
    QTimer::singleShot(5000, h, [h, me, peer] {
      const QJsonArray reactions{QJsonObject{{"userId", peer}, {"emoji", "❤️"}, {"reactedAt", hoursAgo(0)}}};
      h->sendEvent(QStringLiteral("DirectReactionChanged"),
                   QJsonArray{QJsonObject{{"id", "demo-h004"}, {"from", peer}, {"to", me}, {"reactions", reactions}}});
    });
    QTimer::singleShot(6000, h, [h, store, me, peer] {
      if (store) store->remove(QStringLiteral("demo-h003"));
      h->sendEvent(QStringLiteral("DirectMessageDeleted"), QJsonArray{QJsonObject{{"id", "demo-h003"}, {"from", peer}, {"to", me}}});
    });
  };
  // Arguments are the other user and a count; a missing, zero or negative count means 200. Of 307
  // rows, a call without a count gets the newest 200. liveChanges only starts timers, so this
  // answer is not affected by it.
  hub.onInvoke(QStringLiteral("GetMessages"), [history, liveChanges, peer](const QJsonArray& args) {
    if (args.at(0).toString() == peer) liveChanges();
    const QJsonArray all = history(args.at(0).toString());
    const int count = args.at(1).toInt() > 0 ? args.at(1).toInt() : 200;
    QJsonArray page;
    for (int i = 0; i < all.size() && i < count; ++i) page.append(all.at(i));
    return HubAnswer::ok(page);
  });
  // Returns rows strictly newer than the given time, so the message at that time is not repeated.
  // An unreadable time returns the whole conversation, and there is no limit on the count.
  hub.onInvoke(QStringLiteral("GetMessagesSince"), [history, liveChanges, peer](const QJsonArray& args) {
    if (args.at(0).toString() == peer) liveChanges();
    const QDateTime since = QDateTime::fromString(args.at(1).toString(), Qt::ISODateWithMs);
    QJsonArray newer;
    for (const QJsonValue& m : history(args.at(0).toString()))
      if (!since.isValid() || timeOf(m) > since) newer.append(m);
    return HubAnswer::ok(newer);
  });
  // Here the count is second and the time third. Since rows come newest first, the first matches
  // are those closest before the given time; passing the oldest time already held gives the next
  // older page.
  hub.onInvoke(QStringLiteral("GetMessagesBefore"), [history](const QJsonArray& args) {
    const int count = args.at(1).toInt() > 0 ? args.at(1).toInt() : 100;
    const QDateTime before = QDateTime::fromString(args.at(2).toString(), Qt::ISODateWithMs);
    QJsonArray page;
    for (const QJsonValue& m : history(args.at(0).toString()))
      if (page.size() < count && timeOf(m) < before) page.append(m);
    return HubAnswer::ok(page);
  });
  // Accepted with an empty answer; nothing is stored and no event follows.
  for (const char* method : {"MarkRead", "AcknowledgeReceived", "AddReaction", "RemoveReaction"})
    hub.onInvoke(QString::fromLatin1(method), HubAnswer::ok());
  // Pinning and unpinning share this call, told apart by the second argument. The change is only
  // echoed as an event and not stored.
  hub.onInvoke(QStringLiteral("PinMessage"), [h, me, peer](const QJsonArray& args) {
    // The server tells both sides.
    h->sendEvent(QStringLiteral("DirectMessagePinned"),
                 QJsonArray{QJsonObject{{"id", args.at(0).toString()}, {"pinned", args.at(1).toBool()},
                                        {"pinnedAt", hoursAgo(0)}, {"byUserId", me}, {"from", me}, {"to", peer}}});
    return HubAnswer::ok();
  });
}
