#pragma once

// How the calls tab reads the call history, without any widget: which
// records describe one call and which of them to keep, how the store's list
// merges into what the tab already shows, the search filter, the duration
// suffix of a row, and the inbox preview a peer's newest call gives.

#include "core/design_system/halvix_texts.h"
#include "features/calls/services/call_history_log.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class AppLocalizations;

namespace CallLogRules {

// Records of one call start at most this far apart.
inline constexpr qint64 duplicateWindowMs = 4000;
// The search shows from this many rows on.
inline constexpr int searchableFrom = 10;

bool isAnswered(const CallHistoryLog& log);
// Same peer, same direction, started within 4 s of each other.
bool areDuplicates(const CallHistoryLog& a, const CallHistoryLog& b);
// Of two records of one call: the one with a peer id, else with an e-mail,
// else the video one, else the longer, else the later (a tie keeps b).
const CallHistoryLog& prefer(const CallHistoryLog& a, const CallHistoryLog& b);
// One row per call, newest first.
QList<CallHistoryLog> removeDuplicates(const QList<CallHistoryLog>& logs);
// The store's list merged into the shown one: records by id (the store's
// preferred where both hold one), then the store's records without an id,
// newest first. None when the shown list must stay as it is: an empty store
// list never clears it.
std::optional<QList<CallHistoryLog>> merge(const QList<CallHistoryLog>& shown, const QList<CallHistoryLog>& store);
// Records whose name or e-mail holds the trimmed query, any case.
QList<CallHistoryLog> filter(const QList<CallHistoryLog>& logs, const QString& query);
// Of `source`, the records with an id that describe the call of `log`, once
// per id, and `log` itself when it has an id not taken yet.
QList<CallHistoryLog> collectDuplicates(const QList<CallHistoryLog>& source, const CallHistoryLog& log);
// " • 40s", " • 1m 5s"; empty without a duration or under a second.
QString durationSuffix(const std::optional<int>& seconds, const AppLocalizations& texts = HalvixTexts::current());
// What a call turned away because one side was in another call says: "Called
// while you were on a call" (incoming) or "On another call" (outgoing);
// empty for any other call.
QString busyNote(const CallHistoryLog& log, const AppLocalizations& texts = HalvixTexts::current());
// "outgoing", "missed" (incoming, outcome exactly "missed") or "incoming".
QString previewDirection(const CallHistoryLog& log);
// The newest record of each peer with an id, in list order.
QList<CallHistoryLog> newestPerPeer(const QList<CallHistoryLog>& logs);


// What a peer's newest call puts in the inbox: its entry's source map, the
// preview text, the time and the direction.
struct InboxPreview {
  QVariantMap person;
  QString text;
  QDateTime at;
  bool outgoing = false;
};
// One preview per peer with an id, from the profile `profileFor` gives
// (else a minimal entry with the record's label).
QList<InboxPreview> inboxPreviews(const QList<CallHistoryLog>& logs,
                                  const std::function<QVariantMap(const QString&)>& profileFor,
                                  const AppLocalizations& texts);
// "First Last" of a profile, else `fallback`.
QString personName(const QVariantMap& profile, const QString& fallback);

}  // namespace CallLogRules
