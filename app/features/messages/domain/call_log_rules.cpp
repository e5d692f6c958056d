/*
 * Plain functions over call records, with no state kept between calls. areDuplicates decides which
 * records describe one call and prefer picks between two; removeDuplicates, merge and
 * collectDuplicates build on one or both. newestPerPeer, and through it inboxPreviews, takes the
 * first record of each peer, so it needs a list already sorted newest first, the order that
 * removeDuplicates and merge return. busyNote and previewDirection compare outcomes exactly, while
 * isAnswered ignores case.
 */
#include "features/messages/domain/call_log_rules.h"

#include "l10n/keys/call.h"
#include "l10n/keys/msg.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace CallLogRules {

namespace {

void sortNewestFirst(QList<CallHistoryLog>& logs) {
  // Stable, so calls that start at the same time keep the order they came in.
  std::stable_sort(logs.begin(), logs.end(),
                   [](const CallHistoryLog& a, const CallHistoryLog& b) { return a.startedAt > b.startedAt; });
}

bool hasEmail(const CallHistoryLog& log) { return log.peerEmail && !log.peerEmail->trimmed().isEmpty(); }

}  // namespace

bool isAnswered(const CallHistoryLog& log) {
  const QString outcome = log.outcome.toLower();
  return outcome == u"connected" || outcome == u"ended";
}

bool areDuplicates(const CallHistoryLog& a, const CallHistoryLog& b) {
  if (a.peerId != b.peerId || a.outgoing != b.outgoing) return false;
  // The window is inclusive and looks both ways: starts at 10000 and 14000 ms match, 10000 and
  // 14001 do not.
  return std::llabs(a.startedAt.toMSecsSinceEpoch() - b.startedAt.toMSecsSinceEpoch()) <= duplicateWindowMs;
}

// Returns one of its arguments by reference, not a copy: removeDuplicates and merge compare
// addresses to learn which one won, and the result must not outlive the arguments.
const CallHistoryLog& prefer(const CallHistoryLog& a, const CallHistoryLog& b) {
  if (a.peerId.isEmpty() != b.peerId.isEmpty()) return a.peerId.isEmpty() ? b : a;
  if (hasEmail(a) != hasEmail(b)) return hasEmail(a) ? a : b;
  if (a.isVideo != b.isVideo) return a.isVideo ? a : b;
  const int da = a.duration.value_or(0);
  const int db = b.duration.value_or(0);
  if (da != db) return da > db ? a : b;
  return a.startedAt > b.startedAt ? a : b;
}

QList<CallHistoryLog> removeDuplicates(const QList<CallHistoryLog>& logs) {
  QList<CallHistoryLog> kept;
  kept.reserve(logs.size());
  for (const CallHistoryLog& log : logs) {
    // Compares with the record kept so far, so a replacement moves the window: otherwise equal
    // records at 0, 3 and 6 s, in that order, end as the single one at 6 s.
    auto it = std::find_if(kept.begin(), kept.end(), [&](const CallHistoryLog& r) { return areDuplicates(r, log); });
    if (it == kept.end())
      kept.append(log);
    else if (&prefer(*it, log) == &log)
      *it = log;
  }
  sortNewestFirst(kept);
  return kept;
}

std::optional<QList<CallHistoryLog>> merge(const QList<CallHistoryLog>& shown, const QList<CallHistoryLog>& store) {
  if (store.isEmpty() && !shown.isEmpty()) return std::nullopt;
  QList<CallHistoryLog> byId;
  QHash<QString, qsizetype> index;
  byId.reserve(shown.size() + store.size());
  for (const CallHistoryLog& log : shown) {
    // Shown records without an id are left out, since the store's own are appended below and no id
    // could match the two up.
    if (log.id.isEmpty() || index.contains(log.id)) continue;
    index.insert(log.id, byId.size());
    byId.append(log);
  }
  QList<CallHistoryLog> withoutId;
  for (const CallHistoryLog& log : store) {
    if (log.id.isEmpty()) {
      withoutId.append(log);
      continue;
    }
    const auto at = index.constFind(log.id);
    if (at == index.constEnd()) {
      index.insert(log.id, byId.size());
      byId.append(log);
    } else {
      CallHistoryLog& existing = byId[*at];
      // The store's record is the second argument, so it wins a full tie and its other fields
      // replace the shown ones.
      if (&prefer(existing, log) == &log) existing = log;
    }
  }
  byId.append(withoutId);
  if (byId.isEmpty() && !shown.isEmpty()) return std::nullopt;
  sortNewestFirst(byId);
  return byId;
}

QList<CallHistoryLog> filter(const QList<CallHistoryLog>& logs, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return logs;
  QList<CallHistoryLog> out;
  for (const CallHistoryLog& log : logs)
    if (log.peerLabel.toLower().contains(q) || log.peerEmail.value_or(QString()).toLower().contains(q)) out.append(log);
  return out;
}

QList<CallHistoryLog> collectDuplicates(const QList<CallHistoryLog>& source, const CallHistoryLog& log) {
  QList<CallHistoryLog> group;
  QSet<QString> taken;
  for (const CallHistoryLog& other : source) {
    // Each record is measured against log, not against the group, so the group reaches 4 s to
    // either side of it and no further.
    if (other.id.isEmpty() || taken.contains(other.id) || !areDuplicates(other, log)) continue;
    taken.insert(other.id);
    group.append(other);
  }
  if (!log.id.isEmpty() && !taken.contains(log.id)) group.append(log);
  return group;
}

QString durationSuffix(const std::optional<int>& seconds, const AppLocalizations& texts) {
  if (!seconds || *seconds < 1) return {};
  if (*seconds < 60) return QStringLiteral(" • ") + texts.text(tx::callDurationSeconds, *seconds);
  // 65 s gives 1 and 5; there is no hour step, so 3600 s gives 60 and 0.
  return QStringLiteral(" • ") + texts.text(tx::callDurationMinutesSeconds, *seconds / 60, *seconds % 60);
}

QString busyNote(const CallHistoryLog& log, const AppLocalizations& texts) {
  if (log.outcome != u"busy") return {};
  return log.outgoing ? texts.text(tx::callRecordOnAnotherCall) : texts.text(tx::callRecordCalledWhileBusy);
}

QString previewDirection(const CallHistoryLog& log) {
  if (log.outgoing) return QStringLiteral("outgoing");
  return log.outcome == u"missed" ? QStringLiteral("missed") : QStringLiteral("incoming");
}

QList<CallHistoryLog> newestPerPeer(const QList<CallHistoryLog>& logs) {
  QList<CallHistoryLog> out;
  QSet<QString> seen;
  for (const CallHistoryLog& log : logs) {
    if (log.peerId.isEmpty() || seen.contains(log.peerId)) continue;
    seen.insert(log.peerId);
    out.append(log);
  }
  return out;
}


QList<InboxPreview> inboxPreviews(const QList<CallHistoryLog>& logs,
                                  const std::function<QVariantMap(const QString&)>& profileFor,
                                  const AppLocalizations& texts) {
  QList<InboxPreview> out;
  for (const CallHistoryLog& log : newestPerPeer(logs)) {
    InboxPreview preview;
    QVariantMap profile = profileFor ? profileFor(log.peerId) : QVariantMap();
    if (profile.isEmpty()) {
      preview.person = {{QStringLiteral("userId"), log.peerId}, {QStringLiteral("displayName"), log.peerLabel}};
    } else {
      // The person map needs its userId: InboxList::buildConversationEntry returns none for a
      // source without one.
      if (profile.value(QStringLiteral("userId")).toString().isEmpty()) profile.insert(QStringLiteral("userId"), log.peerId);
      preview.person = profile;
    }
    const QString kind = log.isVideo ? texts.text(tx::msgVideoCall) : texts.text(tx::msgVoiceCall);
    preview.text = texts.text(tx::msgCallPreview, previewDirection(log), kind);
    preview.at = log.startedAt;
    preview.outgoing = log.outgoing;
    out.append(std::move(preview));
  }
  return out;
}

QString personName(const QVariantMap& profile, const QString& fallback) {
  QStringList parts;
  for (const char* key : {"firstName", "lastName"}) {
    const QString part = profile.value(QLatin1String(key)).toString().trimmed();
    // Blank parts are left out before joining, so a lone last name gets no leading space.
    if (!part.isEmpty()) parts << part;
  }
  const QString name = parts.join(u' ');
  return name.isEmpty() ? fallback : name;
}

}  // namespace CallLogRules
