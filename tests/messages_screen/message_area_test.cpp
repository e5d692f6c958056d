// The message area's rules: which rows show and in what order, albums,
// date headers, status marks, call records, near-bottom, coalesced
// auto-scrolls, bringing a message into view, and the call record bubble's texts.

#include "core/i18n/locale_controller.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/calls/services/call_history_log.h"
#include "features/messages/domain/call_log_rules.h"
#include "features/messages/domain/message_area.h"
#include "features/messages/presentation/widgets/call_log_message.h"
#include "l10n/keys/msg.h"
#include "support/run_task.h"

#include <QByteArray>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

using namespace MessageArea;

namespace {

// One fixed instant for the rows built below, which are placed by seconds after it, so the gaps
// between them can be read straight from the test data.
const QDateTime base(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);

// The extra values go in last and replace defaults of the same key, which lets a test override the
// sender, the body or the time.
QVariantMap msg(const QString& id, int secs, const QString& from = "amy", QVariantMap extra = {}) {
  QVariantMap row{{"id", id}, {"messageId", id}, {"from", from}, {"body", "text " + id},
                  {"timestamp", base.addSecs(secs).toString(Qt::ISODate)}};
  for (auto it = extra.begin(); it != extra.end(); ++it) row.insert(it.key(), it.value());
  return row;
}
// An album id is added only when one is given, because an image without an id is grouped by its
// distance in time and one with an id by that id.
QVariantMap image(const QString& id, int secs, const QString& album = {}, QVariantMap extra = {}) {
  QVariantMap attachment{{"url", "https://media.test/" + id + ".jpg"}, {"kind", "image"}};
  if (!album.isEmpty()) attachment.insert("albumId", album);
  extra.insert("attachment", attachment);
  return msg(id, secs, "amy", extra);
}

// What the list shows, oldest first: ids, an album as "[a+b+c]".
QStringList shown(const QList<Row>& rows) {
  QStringList out;
  // The combined rows come newest first, so they are walked backwards to read like the screen. The
  // members of an album are already held oldest first and are joined as they stand.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it->kind == Row::Kind::call) {
      out << "call:" + it->data.value("id").toString();
      continue;
    }
    const QVariantList members = it->data.value("albumMessages").toList();
    if (members.isEmpty()) {
      out << it->data.value("id").toString();
      continue;
    }
    QStringList ids;
    for (const QVariant& m : members) ids << m.toMap().value("id").toString();
    out << "[" + ids.join('+') + "]";
  }
  return out;
}
// The tests write threads oldest first because that is easier to read, but combine() expects the
// newest in front. The list is taken by value, so the reversal does not touch the caller's copy.
QList<Row> combineNewestFirst(QVariantList oldestFirst, const QList<QVariantMap>& calls = {},
                              const Identity& who = {"amy", "amy@x.test", "Amy Lee"}) {
  std::reverse(oldestFirst.begin(), oldestFirst.end());
  return combine(ThreadRows::fromRecords(oldestFirst), calls, who);
}

// Runs the body with the process in another time zone.
void inZone(const char* zone, const std::function<void()>& body) {
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", zone);
  // The C library keeps the zone it has read, so it must be told to read the variable again, here
  // and after the old value is put back. A fatal assertion inside the body returns from the body
  // only, so the restoring lines still run.
  tzset();
  body();
  // A variable that was not set is removed again. Setting it to an empty text would mean UTC to
  // the C library, not the system's own zone.
  if (previous.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", previous);
  tzset();
}

}  // namespace

TEST(MessageArea, EachMessageShowsOnceAndDeletedOnesNever) {
  // Newest first as the thread holds them: the copy nearer the front wins.
  const QVariantList thread{msg("m3", 30, "amy", {{"body", "newer copy"}}), msg("m2", 20, "amy", {{"isDeleted", true}}),
                            msg("m3", 30, "amy", {{"body", "older copy"}}), msg("m1", 10)};
  const QList<Row> rows = combine(ThreadRows::fromRecords(thread), {}, {"amy", "", ""});
  EXPECT_EQ(shown(rows), (QStringList{"m1", "m3"}));
  EXPECT_EQ(rows.first().data.value("body"), QStringLiteral("newer copy"));
  // The index counts rows that can be shown, not places in the thread: m1 is the fourth record but
  // has index 1, since the deleted m2 and the second copy of m3 are passed over. An index into the
  // raw records would scroll to the wrong place.
  EXPECT_EQ(findMessageIndex(ThreadRows::fromRecords(thread), "m3"), 0);
  EXPECT_EQ(findMessageIndex(ThreadRows::fromRecords(thread), "m1"), 1) << "the deleted row and the repeat are not counted";
  EXPECT_EQ(findMessageIndex(ThreadRows::fromRecords(thread), "m2"), -1);
  EXPECT_EQ(findMessageIndex(ThreadRows::fromRecords(thread), ""), -1);
}

TEST(MessageArea, ImagesSentTogetherFormAlbums) {
  struct Case {
    const char* what;
    QVariantList rows;  // oldest first
    QStringList shown;
  };
  // Without album ids the gap to the neighbouring image decides, up to and including 90 s: steps
  // of 60 and 60 join, and 211 - 120 = 91 does not. With ids only equality counts, so "a" joins
  // over 500 s while a and b stay apart after one. Deleted rows are gone before grouping, which
  // makes i4 and i6 neighbours although i5 lay between them.
  const Case cases[] = {
      {"60 s steps make one album though the ends are 120 s apart, 91 s later stays single",
       {image("i1", 0), image("i2", 60), image("i3", 120), image("i4", 211)},
       {"[i1+i2+i3]", "i4"}},
      {"exactly 90 s apart still join", {image("i1", 0), image("i2", 90)}, {"[i1+i2]"}},
      {"album ids a and b stay apart within a second", {image("i1", 0, "a"), image("i2", 1, "b")}, {"i1", "i2"}},
      {"one album id joins", {image("i1", 0, "a"), image("i2", 500, "a")}, {"[i1+i2]"}},
      {"an id after none starts a new group", {image("i1", 0), image("i2", 1, "a"), image("i3", 2, "a")},
       {"i1", "[i2+i3]"}},
      {"failed, replying and deleted images never join",
       {image("i1", 0), image("i2", 1, {}, {{"sendStatus", "failed"}}),
        image("i3", 2, {}, {{"reply", QVariantMap{{"id", "m0"}}}}), image("i4", 3), image("i5", 4, {}, {{"isDeleted", true}}),
        image("i6", 5)},
       {"i1", "i2", "i3", "[i4+i6]"}},
      {"another sender or a text between breaks the group",
       {image("i1", 0), msg("t", 1), image("i2", 2), image("i3", 3, {}, {{"from", "me"}})},
       {"i1", "t", "i2", "i3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown(combineNewestFirst(c.rows)), c.shown);
  }
  // The album stands for its newest image: caption, status and key.
  const QList<Row> rows = combineNewestFirst(
      {image("i1", 0, {}, {{"body", "first"}}), image("i2", 30, {}, {{"body", "last"}, {"isRead", true}})});
  // A fatal check, because first() on an empty list is undefined. One row also proves that the two
  // images, 30 s apart, did join.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first().data.value("body"), QStringLiteral("last"));
  // The key is that of the newer image, i2, so whoever looks an album row up by its key gets its
  // last member and not its first.
  EXPECT_EQ(dmMessageKey(rows.first().data), QStringLiteral("i2"));
}

TEST(MessageArea, AKeptCombinerReadsAgainEveryRowThatChanged) {
  // The same thread, changed a step at a time: each step must read as a fresh combine does.
  QVariantList thread{msg("m1", 0), image("i1", 100), image("i2", 130), msg("m2", 200)};
  // This object lives through all the steps, so whatever it keeps from one call is still there at
  // the next. Something stale would show as a difference from the free function, which starts from
  // nothing.
  Combiner kept;
  // The lambda refers to the thread itself and so compares its present state at each call. It must
  // run after each change, or two changes would be tested as one.
  const auto same = [&](const char* step) {
    QVariantList newestFirst = thread;
    std::reverse(newestFirst.begin(), newestFirst.end());
    const Identity who{"amy", "amy@x.test", "Amy Lee"};
    EXPECT_EQ(shown(kept.combine(ThreadRows::fromRecords(newestFirst), {}, who)), shown(combine(ThreadRows::fromRecords(newestFirst), {}, who))) << step;
  };
  same("first");
  EXPECT_EQ(shown(combineNewestFirst(thread)), (QStringList{"m1", "[i1+i2]", "m2"}));
  thread.append(msg("m3", 300));
  same("a new row");
  // i2 fails to send: it leaves the album; then its time moves past m3.
  QVariantMap failed = thread[2].toMap();
  failed.insert("sendStatus", "failed");
  // toMap() gives a copy, so the changed row has to be written back into the thread. The id stays
  // the same and only the status differs: a combiner that noticed just new or missing ids would
  // keep showing the old album.
  thread[2] = failed;
  same("failed");
  // Stated outright as well, since two equal but wrong results would pass the comparison. With i2
  // failed, i1 is left alone and shows as a plain row. The empty identity does not matter here,
  // because there are no calls to match.
  EXPECT_EQ(shown(kept.combine(ThreadRows::fromRecords(QVariantList(thread.rbegin(), thread.rend())), {}, {})), (QStringList{"m1", "i1", "i2", "m2", "m3"}));
  QVariantMap later = thread[2].toMap();
  later.insert("timestamp", base.addSecs(400).toString(Qt::ISODate));
  // The thread is now out of time order, as i2 at 400 s still stands before m3 at 300 s. The
  // result must follow the times and put i2 last.
  thread[2] = later;
  same("moved");
  EXPECT_EQ(shown(kept.combine(ThreadRows::fromRecords(QVariantList(thread.rbegin(), thread.rend())), {}, {})), (QStringList{"m1", "i1", "m2", "m3", "i2"}));
}

TEST(MessageArea, ACallRecordOfAnotherPersonWithTheSameNameStaysOut) {
  const QVariantMap hers{{"id", "c1"}, {"peerId", "amy"}, {"peerLabel", "Amy Lee"}, {"startedAt", base.addSecs(5)}};
  const QVariantMap namesake{{"id", "c2"}, {"peerId", "amy-2"}, {"peerLabel", "Amy Lee"}, {"startedAt", base.addSecs(6)}};
  const QVariantMap byLabel{{"id", "c3"}, {"peerLabel", "amy lee"}, {"startedAt", base.addSecs(7)}};
  const QVariantMap byMail{{"id", "c4"}, {"peerEmail", "AMY@x.test"}, {"startedAt", base.addSecs(8)}};
  const QVariantMap stranger{{"id", "c5"}, {"peerLabel", "Bob"}, {"startedAt", base.addSecs(9)}};
  // A peer id, when there is one, settles the matter: c2 carries the right name but another id and
  // stays out. Only records without an id are matched by name or e-mail, both in any letter case.
  // The first record is passed twice and must show once.
  const QList<QVariantMap> calls{hers, namesake, byLabel, byMail, stranger, hers};
  EXPECT_EQ(shown(combineNewestFirst({msg("m1", 0)}, calls)),
            (QStringList{"m1", "call:c1", "call:c3", "call:c4"}));
  // Records without a peer id have an empty one, and so does this identity. Two empty values must
  // not count as a match, or each such call would appear in the thread.
  EXPECT_EQ(shown(combineNewestFirst({msg("m1", 0)}, calls, {"", "", ""})), QStringList{"m1"})
      << "an empty identity takes no call";
}

TEST(MessageArea, DateHeadersFollowTheDayTheTimeCarries) {
  // Two rows a minute apart across midnight, given as UTC texts: UTC days, whatever the zone.
  const auto utc = [](const char* text) {
    return QVariantMap{{"id", text}, {"from", "amy"}, {"timestamp", QString::fromLatin1(text)}};
  };
  for (const char* zone : {"UTC", "Asia/Tehran", "America/Los_Angeles"}) {
    SCOPED_TRACE(zone);
    // The header belongs to the oldest row of a day. In UTC the first row is alone on the 15th and
    // the other two share the 14th. By local days all three would fall on one date, the 15th in
    // Tehran at +3:30 and the 14th in Los Angeles at -8, and the first row would lose its header.
    // Running in three zones shows that the machine's zone has no say.
    inZone(zone, [&] {
      const QList<Row> rows = combine({utc("2026-01-15T00:00:20Z"), utc("2026-01-14T23:59:20Z"),
                                       utc("2026-01-14T23:00:00Z")},
                                      {}, {"amy", "", ""});
      ASSERT_EQ(rows.size(), 3);
      EXPECT_TRUE(rows.at(0).dateHeader) << "the later row of the two gets a header of its own";
      EXPECT_FALSE(rows.at(1).dateHeader);
      EXPECT_TRUE(rows.at(2).dateHeader) << "the oldest row always has one";
      EXPECT_EQ(dayOf(rows.at(0).at), QDate(2026, 1, 15));
    });
  }
  // A cached row's text carries no zone: it is local time, so Tehran's day.
  inZone("Asia/Tehran", [] {
    // Half past midnight in Tehran is 21:00 UTC on the day before. Reading such a text as UTC
    // would keep the date but shift the instant by three and a half hours.
    const QDateTime cached = dmMessageTimestamp(QStringLiteral("2026-01-15T00:30:00"));
    EXPECT_EQ(dayOf(cached), QDate(2026, 1, 15));
    EXPECT_EQ(cached.toUTC(), QDateTime(QDate(2026, 1, 14), QTime(21, 0), Qt::UTC));
  });
}

TEST(MessageArea, DateHeaderTexts) {
  const AppLocalizationsEn en;
  const QDate today(2026, 3, 10);
  struct Case {
    QDateTime at;
    QString text;
  };
  // The day is passed in, so the edges can be tried without a real clock: one minute after
  // midnight is today and 23:59 the evening before is yesterday, though only two minutes lie
  // between them. The year is written only when it differs from the current one.
  const Case cases[] = {
      {QDateTime(today, QTime(0, 1)), en.text(tx::msgToday)},
      {QDateTime(today.addDays(-1), QTime(23, 59)), en.text(tx::msgYesterday)},
      {QDateTime(QDate(2026, 1, 2), QTime(8, 0)), "January 2"},
      {QDateTime(QDate(2025, 12, 31), QTime(8, 0)), "December 31, 2025"},
  };
  for (const Case& c : cases) EXPECT_EQ(dateHeaderText(c.at, today, en), c.text) << c.at.toString().toStdString();

  // Day and month in each language's own order.
  const QLocale before;
  const struct {
    QLocale locale;
    const char* thisYear;
    const char* lastYear;
  } languages[] = {
      {QLocale(QLocale::German), "2. Januar", "31. Dezember 2025"},
      {QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China), "1月2日", "2025年12月31日"},
      {QLocale(QLocale::Arabic, QLocale::UnitedArabEmirates), "2 يناير", "31 ديسمبر 2025"},
  };
  for (const auto& l : languages) {
    // Month names and their order come from the default locale, while the catalogue passed in
    // stays English. That is why only the two dated cases are tried again here and not today and
    // yesterday.
    QLocale::setDefault(l.locale);
    EXPECT_EQ(dateHeaderText(cases[2].at, today, en), QString::fromUtf8(l.thisYear)) << l.locale.name().toStdString();
    EXPECT_EQ(dateHeaderText(cases[3].at, today, en), QString::fromUtf8(l.lastYear)) << l.locale.name().toStdString();
  }
  // The default locale belongs to the whole process. Left on Arabic, it would change the dates
  // that later tests read.
  QLocale::setDefault(before);
}

TEST(MessageArea, StatusMarksOfOwnRows) {
  struct Case {
    QVariantMap row;
    StatusMark mark;
  };
  // The send status outranks the read flag, so a failed or still sending row shows that state even
  // when marked as read. Without a status the delivery flag decides, and with neither the row
  // counts as sent. Rows of another sender get no mark, not even for a failure.
  const Case cases[] = {
      {{{"from", "me"}, {"sendStatus", "failed"}, {"isRead", true}}, StatusMark::failed},
      {{{"from", "me"}, {"sendStatus", "queued"}}, StatusMark::queued},
      {{{"from", "me"}, {"sendStatus", "pending"}}, StatusMark::queued},
      {{{"from", "me"}, {"sendStatus", "sending"}, {"isRead", true}}, StatusMark::queued},
      {{{"from", "me"}, {"sendStatus", "sent"}}, StatusMark::sent},
      {{{"from", "me"}, {"isDelivered", true}}, StatusMark::delivered},
      {{{"from", "me"}}, StatusMark::sent},
      {{{"from", "amy"}, {"sendStatus", "failed"}}, StatusMark::none},
  };
  for (const Case& c : cases) EXPECT_EQ(statusMark(c.row, "me"), c.mark) << c.row.value("sendStatus").toString().toStdString();
}

TEST(MessageArea, AutoScrollFollowsOnlyNearTheBottomAndOncePerFrame) {
  EXPECT_TRUE(isNearBottom(200));
  EXPECT_FALSE(isNearBottom(250));
  EXPECT_TRUE(isNearBottom(9999, false)) << "a list without a position yet counts as at the bottom";

  std::function<void()> pendingFrame;
  int offset = 0;
  QList<bool> scrolls;
  // The three functions replace the view: one keeps the work asked for at the next frame, one
  // answers whether the list is near its end, one records each scroll. The test decides when a
  // frame happens.
  AutoScroll autoScroll([&](std::function<void()> f) { pendingFrame = std::move(f); },
                        [&] { return isNearBottom(offset); }, [&](bool animated) { scrolls << animated; });
  autoScroll.schedule(false);
  // The middle request asks for animation and the one after it does not. The merged scroll must
  // still be animated, so one such request is enough and a later plain one does not cancel it.
  autoScroll.schedule(true);
  autoScroll.schedule(false);
  ASSERT_TRUE(pendingFrame);
  // The slot is emptied before the callback runs. If the callback asked for another frame, that
  // request would not be wiped out, and the check further down can rely on the slot being empty.
  std::exchange(pendingFrame, nullptr)();
  EXPECT_EQ(scrolls, QList<bool>{true}) << "three arrivals in one frame, one animated scroll";

  offset = 250;  // the user scrolled up
  autoScroll.schedule(true);
  // At 250 px no frame is even asked for, so the reader's place is left alone and no scroll can
  // follow later.
  EXPECT_FALSE(pendingFrame);
  EXPECT_EQ(scrolls.size(), 1);
}

TEST(MessageArea, ScrollToAMessageRevealsItOrJumpsOnceByEstimate) {
  const QVariantList thread{msg("m3", 30), msg("m2", 20), msg("m1", 10)};
  struct Case {
    const char* what;
    QString id;
    bool builtAtFirst;
    bool builtAfterJump;
    QStringList calls;
  };
  const Case cases[] = {
      {"built: revealed at once", "m2", true, true, {"reveal m2"}},
      {"missed once, then found", "m1", false, true, {"jump 240", "reveal m1"}},
      {"still not built after the jump: ends there", "m1", false, false, {"jump 240"}},
      {"not in the thread: nothing", "zz", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList calls;
    bool jumped = false;
    ScrollPorts ports;
    // The answer depends on whether the jump has happened, which imitates a list that builds rows
    // only around its visible part.
    ports.isBuilt = [&](const QString&) { return jumped ? c.builtAfterJump : c.builtAtFirst; };
    ports.reveal = [&](const QString& key) { calls << "reveal " + key; };
    ports.jumpTo = [&](int px, std::function<void()> done) {
      calls << "jump " + QString::number(px);
      // The flag must be set before done() is called, because the search goes on inside that
      // callback and asks again whether the row is built. In the third case the answer is still
      // no, and the single jump in the record shows that it does not try forever.
      jumped = true;
      done();
    };
    // Far larger than the 240 expected for m1, the third row from the newest, so the limit plays
    // no part here. The limit itself is tested separately below.
    ports.maxOffset = [] { return 10000; };
    scrollToMessage(ThreadRows::fromRecords(thread), c.id, ports);
    EXPECT_EQ(calls, c.calls);
  }
  EXPECT_EQ(estimatedOffset(30, 1000), 1000) << "clamped to the extent";
}

TEST(CallLogMessageTexts, OutcomesDurationsAndTimes) {
  EXPECT_EQ(CallLogMessage::titleText(true), QStringLiteral("Video Call"));
  EXPECT_EQ(CallLogMessage::titleText(false), QStringLiteral("Voice Call"));
  // These texts do not depend on the direction. An outcome that is unknown or empty gives the
  // neutral "Call", while only an ended or connected call is named by its direction.
  const std::pair<const char*, const char*> outcomes[] = {
      {"missed", "Missed"}, {"declined", "Declined"}, {"cancelled", "Cancelled"}, {"pending", "Call"}, {"", "Call"}};
  for (const auto& [outcome, text] : outcomes) EXPECT_EQ(CallLogMessage::statusText(outcome, true), text);
  EXPECT_EQ(CallLogMessage::statusText("ended", true), QStringLiteral("Incoming"));
  EXPECT_EQ(CallLogMessage::statusText("connected", false), QStringLiteral("Outgoing"));
  // A call turned away because one side was in another call, as the server
  // or the turned-away side records it.
  EXPECT_EQ(CallLogMessage::statusText("busy", true), QStringLiteral("Called while you were on a call"));
  EXPECT_EQ(CallLogMessage::statusText("busy", false), QStringLiteral("On another call"));
  CallLogDto busy;
  busy.id = "k1";
  busy.outcome = " Busy";
  // The record is trimmed and put in lower case when it is read, so " Busy" and "busy" lead to the
  // same text afterwards.
  EXPECT_EQ(CallHistoryLog::fromDto(busy).outcome, "busy");
  EXPECT_EQ(CallLogRules::busyNote(CallHistoryLog::fromDto(busy)), QStringLiteral("On another call"));

  // No duration and zero both give an empty text. From an hour on the seconds are dropped: 3725 is
  // 3600 + 120 + 5 and reads "1h 2m". A lower unit of zero is still written, as in "1m 0s" and "1h
  // 0m".
  const std::pair<std::optional<int>, const char*> durations[] = {
      {std::nullopt, ""}, {0, ""}, {59, "59s"}, {60, "1m 0s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {3725, "1h 2m"}};
  for (const auto& [secs, text] : durations) EXPECT_EQ(CallLogMessage::durationText(secs), text);

  // Times as American English writes them.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  inZone("UTC", [] {
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC);  // a Tuesday
    // Each step back gives a coarser form: the clock for today, then yesterday, the weekday for
    // five days ago, the date within the year, and the year as well once it differs.
    const std::pair<QDateTime, const char*> times[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(9, 5), Qt::UTC), "9:05 AM"},
        {QDateTime(QDate(2026, 3, 9), QTime(14, 0), Qt::UTC), "Yesterday"},
        {QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC), "Thursday"},
        {QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC), "Jan 2"},
        {QDateTime(QDate(2025, 12, 31), QTime(8, 0), Qt::UTC), "Dec 31, 2025"},
    };
    for (const auto& [at, text] : times) EXPECT_EQ(CallLogMessage::timeText(at, now), text);
  });
  QLocale::setDefault(before);
}

// A call record in the reader's language: its words from the catalogue, its
// clock, weekday and month as the language writes them.
TEST(CallLogMessageTexts, InTheReadersLanguage) {
  const QLocale before;
  // Two sources are at work: the tag picks the catalogue with the words, and the locale gives the
  // clock, the weekday and the month. Each row must name the same language in both, or the
  // expected texts would be mixed.
  const struct {
    QLocale locale;
    const char* tag;
    const char* title;
    const char* status;
    const char* duration;
    const char* today;
    const char* weekday;
    const char* thisYear;
    const char* lastYear;
  } languages[] = {
      {QLocale(QLocale::German, QLocale::Germany), "de", "Videoanruf", "Ausgehend", "1 Std. 2 Min.", "09:05",
       "Donnerstag", "2. Jan.", "31. Dez. 2025"},
      {QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China), "zh", "视频通话", "呼出", "1小时2分",
       "09:05", "星期四", "1月2日", "2025年12月31日"},
      {QLocale(QLocale::Persian, QLocale::Iran), "fa", "تماس تصویری", "خروجی", "۱ ساعت و ۲ دقیقه", "۹:۰۵",
       "پنجشنبه", "۲ ژانویه", "۳۱ دسامبر ۲۰۲۵"},
  };
  inZone("UTC", [&] {
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC);
    for (const auto& l : languages) {
      QLocale::setDefault(l.locale);
      const auto texts = lookupAppLocalizations(AppLocale(l.tag));
      const std::string name = l.tag;
      EXPECT_EQ(CallLogMessage::titleText(true, *texts), QString::fromUtf8(l.title)) << name;
      EXPECT_EQ(CallLogMessage::statusText("ended", false, *texts), QString::fromUtf8(l.status)) << name;
      EXPECT_EQ(CallLogMessage::durationText(std::optional<int>(3725), *texts), QString::fromUtf8(l.duration)) << name;
      // The null text marks the one time whose wording comes from the catalogue and not from the
      // locale. The loop below then takes the expected value from the catalogue itself.
      const std::pair<QDateTime, const char*> times[] = {
          {QDateTime(QDate(2026, 3, 10), QTime(9, 5), Qt::UTC), l.today},
          {QDateTime(QDate(2026, 3, 9), QTime(14, 0), Qt::UTC), nullptr},
          {QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC), l.weekday},
          {QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC), l.thisYear},
          {QDateTime(QDate(2025, 12, 31), QTime(8, 0), Qt::UTC), l.lastYear},
      };
      for (const auto& [at, text] : times)
        EXPECT_EQ(CallLogMessage::timeText(at, now, *texts), text ? QString::fromUtf8(text) : texts->text(tx::msgYesterday))
            << name << " " << at.toString(Qt::ISODate).toStdString();
    }
  });
  QLocale::setDefault(before);
}

// In the user's language and clock: German says "09:05", Arabic "٩:٠٥ ص".
TEST(CallLogMessageTexts, FollowTheLanguageAndTheClockOfTheLocale) {
  struct Case {
    const char* locale;
    QString title, missed, incoming, duration, today;
  };
  const Case cases[] = {
      {"de", "Videoanruf", "Verpasst", "Eingehend", "1 Std. 2 Min.", "09:05"},
      {"ar", "مكالمة فيديو", "فائتة", "واردة", "1 س 2 د", "9:05 ص"},
      {"fr", "Appel vidéo", "Manqué", "Entrant", "1 h 2 min", "09:05"},
  };
  inZone("UTC", [&] {
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.locale);
      // No catalogue is passed in this test, so the texts must follow the language chosen in the
      // controller. The change is a task and has to finish before the texts are read.
      ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale(c.locale))));
      EXPECT_EQ(CallLogMessage::titleText(true), c.title);
      EXPECT_EQ(CallLogMessage::statusText("missed", true), c.missed);
      EXPECT_EQ(CallLogMessage::statusText("ended", true), c.incoming);
      EXPECT_EQ(CallLogMessage::durationText(3725), c.duration);
      EXPECT_EQ(CallLogMessage::timeText(QDateTime(QDate(2026, 3, 10), QTime(9, 5), Qt::UTC), now), c.today);
    }
    // The controller is shared by the whole process, so the choice is taken back here. Otherwise
    // French, the last case, would stay in force for the tests that run after this one.
    ASSERT_TRUE(runTask(LocaleController::instance().setLocale(std::nullopt)));
  });
}
