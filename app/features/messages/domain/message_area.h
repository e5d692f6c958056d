#pragma once

// How the message area of an open conversation lays out its rows, without
// any widget: messages and the calls with the same person combined into one
// list (newest first), images sent together grouped into albums, where the
// date headers go and what they say, the status mark of an own message, the
// near-bottom rule, auto-scrolls coalesced per frame and bringing a message
// into view.

#include "features/messages/data/thread_row.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class AppLocalizations;

namespace MessageArea {

inline constexpr qint64 albumGapSecs = 90;
inline constexpr int nearBottomPx = 200;
inline constexpr int estimatedRowPx = 120;
inline constexpr int toBottomMs = 300;
inline constexpr int revealMs = 320;
inline constexpr int estimateMs = 360;
inline constexpr double revealAlignment = 0.35;

// Who the open conversation is with, as the call records are matched.
struct Identity {
  QString peerId;
  QString email;
  QString name;
  static Identity of(const QVariantMap& entry, const QString& displayName);
};

// A row of the list: a message (or album) row, or a call record.
struct Row {
  enum class Kind { message, call };
  Kind kind = Kind::message;
  ThreadRow data;  // the message row (an album row holds "albumMessages"), or the call record
  QDateTime at;
  bool dateHeader = false;  // a header with the day goes above it
  // The message row's key (an album's is that of its newest image), a call's
  // record id; empty when the combiner did not make the row.
  QString key;
};

// An image that may join an album: not deleted, not a reply, not failed.
bool isAlbumImage(const ThreadRow& row);
bool sameAlbum(const ThreadRow& previous, const ThreadRow& next);
// Over rows oldest first; a group of two or more becomes one album row (a
// copy of its newest member with "albumMessages", oldest first).
QVariantList groupImageAlbums(const QVariantList& oldestFirst);

// Whether a call record belongs to the conversation: by peer id when the
// record has one, else by e-mail or label.
bool callBelongs(const QVariantMap& record, const Identity& identity);
// When the call began.
QDateTime callTime(const QVariantMap& record);

// The combined list, newest first, each row knowing whether a date header
// stands above it. `messages` are the thread's rows, newest first.
QList<Row> combine(const QList<ThreadRow>& messages, const QList<QVariantMap>& calls, const Identity& identity);

// `combine` for a thread that changes a row at a time: what was read of each
// row (its time, whether it may join an album) is kept while the row is the
// same one, so a new message does not read the whole history again.
class Combiner {
public:
  // `aliases` maps a row key to the key its row keeps on the page (a row
  // that got its server id stays the row it was).
  QList<Row> combine(const QList<ThreadRow>& messages, const QList<QVariantMap>& calls, const Identity& identity,
                     const QHash<QString, QString>& aliases = {});

private:
  struct Read {
    ThreadRow row;
    QDateTime at;
    qint64 ms = 0;
    bool albumImage = false;
  };
  QHash<QString, Read> m_read;
  // The list read last time, row by row with what was read of it: a row
  // still at about its place (one row in or out before it) is not read again.
  struct Input {
    ThreadRow row;
    QString key;
    bool skipped = false;  // deleted
    Read read;
  };
  QList<Input> m_inputs;
  // Albums made last time by the key of their newest image: the same images
  // give the same album row, which then keeps its laid-out look.
  QHash<QString, ThreadRow> m_albums;
};

// The calendar day the time carries (a UTC time keeps its UTC day).
QDate dayOf(const QDateTime& at);
QString dateHeaderText(const QDateTime& at, const QDate& today, const AppLocalizations& texts);

enum class StatusMark { none, failed, queued, read, delivered, sent };
StatusMark statusMark(const ThreadRow& row, const QString& myUserId);

bool isNearBottom(int offsetFromNewest, bool hasPosition = true);

// The index counting only shown rows (not deleted, first of their key),
// newest first; -1 when the key or id is not there.
int findMessageIndex(const QList<ThreadRow>& messages, const QString& keyOrId);
int estimatedOffset(int index, int maxOffset);

// Requests to go to the newest end coalesce into one per frame: animated
// when any of them asked for it, and only while the list sticks to the bottom.
class AutoScroll {
public:
  // `frameEnd` runs a callback once the current frame is through.
  AutoScroll(std::function<void(std::function<void()>)> frameEnd, std::function<bool()> sticksToBottom,
             std::function<void(bool animated)> scrollToBottom);
  void schedule(bool animate);
  bool isScheduled() const { return m_scheduled; }

private:
  std::function<void(std::function<void()>)> m_frameEnd;
  std::function<bool()> m_sticks;
  std::function<void(bool)> m_scroll;
  bool m_scheduled = false;
  bool m_animate = false;
};

// Brings a message into view: a built row is revealed at once; otherwise one
// estimated jump, then one more look.
struct ScrollPorts {
  std::function<bool(const QString& key)> isBuilt;
  std::function<void(const QString& key)> reveal;                   // alignment 0.35 over 320 ms
  std::function<void(int offset, std::function<void()> done)> jumpTo;  // over 360 ms
  std::function<int()> maxOffset;
};
void scrollToMessage(const QList<ThreadRow>& messages, const QString& id, const ScrollPorts& ports,
                     bool afterJump = false);

}  // namespace MessageArea
