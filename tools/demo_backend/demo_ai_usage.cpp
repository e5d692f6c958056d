/*
 * Keeps the token usage of a demo account that has two computers, and answers the limit and
 * sharing routes with fixed data. An upload is held in memory and replaces the one before it; a
 * read joins it with freshly built rows of a second computer, filters the result and sums what is
 * left. The upload, read and delete handlers share the stored rows through a shared pointer, which
 * keeps them alive after the registering function has returned.
 */
#include "demo_ai_usage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrlQuery>

#include <memory>
#include <tuple>

namespace {

// The default is an empty object, so routes with nothing to report still carry a "data" object
// rather than null.
FakeReply usageDemoOk(const QJsonValue& data = QJsonObject()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// A row another computer of the demo user uploaded.
QJsonObject usageDemoLaptopRow(const char* section, const char* model, const char* peer, const char* peerName,
                               const char* kind, const QDateTime& start, qint64 sent, qint64 received) {
  const QDateTime u = start.toUTC();
  // The key's precision follows the window: a month gives "2026-03", a week its first day
  // "2026-03-09", and the remaining kind adds the hour, as in "2026-03-11T10". The start is
  // converted to UTC first, so the key does not depend on the machine's time zone.
  const QString key = QString::fromLatin1(kind) == u"month"  ? u.toString(QStringLiteral("yyyy-MM"))
                      : QString::fromLatin1(kind) == u"week" ? u.toString(QStringLiteral("yyyy-MM-dd"))
                                                             : u.toString(QStringLiteral("yyyy-MM-ddTHH"));
  return QJsonObject{{"deviceId", "demo-laptop"}, {"deviceName", "Study laptop"}, {"section", section},
                     {"model", model}, {"peerUserId", peer}, {"peerName", peerName}, {"windowKind", kind},
                     {"bucketKey", key}, {"bucketStartUtc", u.toString(Qt::ISODateWithMs)},
                     {"sentTokens", sent}, {"receivedTokens", received}};
}

// The laptop's rows for this month, this week and the current five hours.
QJsonArray usageDemoLaptopRows() {
  // The clock is read once, so the three windows belong to the same moment even when midnight or a
  // new month is near.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDate d = now.date();
  const QDateTime month(QDate(d.year(), d.month(), 1), QTime(0, 0), QTimeZone::utc());
  // Goes back to Monday, as dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday adds 1 -
  // 3 = -2 days, a Sunday -6.
  const QDateTime week(d.addDays(1 - d.dayOfWeek()), QTime(0, 0), QTimeZone::utc());
  // Integer division rounds the hour down to a multiple of five: 13 / 5 * 5 = 10. Windows start at
  // 0, 5, 10, 15 and 20, so the last one of a day is four hours long.
  const QDateTime hours(d, QTime(now.time().hour() / 5 * 5, 0), QTimeZone::utc());
  QJsonArray rows;
  // The share scales the token counts so that a longer window never shows less than a shorter one:
  // 1800 sent tokens become 7200 for the month, 3600 for the week and 1800 for the five hours.
  for (const auto& [kind, start, share] : {std::tuple{"month", month, 4}, std::tuple{"week", week, 2},
                                            std::tuple{"hour5", hours, 1}}) {
    rows.append(usageDemoLaptopRow("consumed", "llama3.1:8b", "local", "", kind, start, 1800 * share, 5200 * share));
    rows.append(usageDemoLaptopRow("consumed", "gpt-4o-mini", "local", "", kind, start, 900 * share, 2100 * share));
    rows.append(usageDemoLaptopRow("served", "llama3.1:8b", "demo-friend", "Sam Example", kind, start, 1500 * share,
                                   4000 * share));
  }
  return rows;
}

}  // namespace

void addDemoAiUsage(FakeBackend& backend) {
  // This computer's last upload, answered beside the laptop's rows.
  auto uploaded = std::make_shared<QJsonArray>();
  auto uploader = std::make_shared<QString>();
  // An upload is a full replacement, not a merge: rows missing from the new body are gone
  // afterwards, and a body without rows empties the store.
  backend.on("POST", "/AiUsage/aggregate", [uploaded, uploader](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    *uploader = body.value("deviceId").toString();
    *uploaded = QJsonArray();
    for (const QJsonValue& v : body.value("rows").toArray()) {
      QJsonObject row = v.toObject();
      // The device is named once in the body, beside the rows. It is copied into each row here,
      // replacing a value the row may have had, because readers get rows from both computers in
      // one list.
      row.insert("deviceId", *uploader);
      row.insert("deviceName", body.value("deviceName"));
      uploaded->append(row);
    }
    return usageDemoOk();
  });
  backend.on("GET", "/AiUsage/aggregate", [uploaded](const RecordedRequest& r) {
    const QString section = r.query.queryItemValue("section");
    const QString kind = r.query.queryItemValue("windowKind");
    const QString search = r.query.queryItemValue("search");
    // The laptop's rows are rebuilt for each request, so their windows move on with the clock
    // during a long run. Uploaded rows keep the windows they were sent with.
    QJsonArray all = usageDemoLaptopRows();
    for (const QJsonValue& v : *uploaded) all.append(v);
    QJsonArray rows;
    qint64 sent = 0;
    qint64 received = 0;
    for (const QJsonValue& v : all) {
      const QJsonObject row = v.toObject();
      // Section and window kind must both match exactly. A request that leaves one out compares
      // with an empty string and so gets none of the laptop's rows.
      if (row.value("section").toString() != section || row.value("windowKind").toString() != kind) continue;
      // The search looks in the model or the person's name, ignoring case: "LLAMA" finds
      // "llama3.1:8b", and "sam" finds the served rows through "Sam Example". An empty search
      // keeps all rows.
      if (!search.isEmpty() && !row.value("model").toString().contains(search, Qt::CaseInsensitive) &&
          !row.value("peerName").toString().contains(search, Qt::CaseInsensitive))
        continue;
      rows.append(row);
      // Totals are summed after the filters, so they fit the rows returned. With no upload, the
      // consumed rows of the month give 7200 + 3600 = 10800 sent tokens.
      sent += row.value("sentTokens").toInteger();
      received += row.value("receivedTokens").toInteger();
    }
    return usageDemoOk(
        QJsonObject{{"rows", rows}, {"totals", QJsonObject{{"sentTokens", sent}, {"receivedTokens", received}}}});
  });
  // Clears the uploaded rows alone; the laptop's are generated on reading and still appear
  // afterwards.
  backend.on("DELETE", "/AiUsage/aggregate", [uploaded](const RecordedRequest&) {
    *uploaded = QJsonArray();
    return usageDemoOk();
  });
  // Tokens spent through the user's own keys.
  backend.on("GET", "/AiProvider/byo-usage",
             usageDemoOk(QJsonObject{{"Providers", QJsonArray{QJsonObject{{"Provider", "openai"},
                                                                          {"PromptTokens", 182400},
                                                                          {"CompletionTokens", 96300},
                                                                          {"TotalTokens", 278700},
                                                                          {"ChatRoomCount", 14}},
                                                              QJsonObject{{"Provider", "anthropic"},
                                                                          {"PromptTokens", 1200},
                                                                          {"CompletionTokens", 640},
                                                                          {"TotalTokens", 1840},
                                                                          {"ChatRoomCount", 1}}}}}));
  backend.on("GET", "/AiUsage/limits",
             usageDemoOk(QJsonObject{
                 {"self", QJsonObject{{"weeklyTokenLimit", 200000}, {"monthlyTokenLimit", 600000}}},
                 {"users", QJsonArray{QJsonObject{{"targetUserId", "demo-friend"},
                                                  {"targetName", "Sam Example"},
                                                  {"fiveHourTokenLimit", 20000}}}}}));
  // Changes to limits are acknowledged without being stored, so the route above goes on answering
  // its fixed figures.
  backend.on("PUT", "/AiUsage/limits", usageDemoOk());
  backend.on("DELETE", "/AiUsage/limits/*", usageDemoOk());
  // The two entries differ in shape as well as state: the "host" kind carries a display name, the
  // "byo" kind a provider name.
  backend.on("GET", "/AiProvider/shared",
             usageDemoOk(QJsonArray{QJsonObject{{"id", "demo-share-noor"},
                                                {"ownerName", "Noor Example"},
                                                {"kind", "host"},
                                                {"model", "llama3.1:8b"},
                                                {"displayName", "Noor's desktop"},
                                                {"online", false}},
                                    QJsonObject{{"id", "demo-share-sam"},
                                                {"ownerName", "Sam Example"},
                                                {"kind", "byo"},
                                                {"providerName", "OpenAI"},
                                                {"model", "gpt-4o-mini"},
                                                {"online", true}}}));
  backend.on("POST", "/AiProvider/share", usageDemoOk(QJsonObject{{"id", "demo-share-out"}}));
}
