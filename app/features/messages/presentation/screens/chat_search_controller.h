#pragma once

// The state of the message search: the query (typing waits 220 ms on the
// app clock before it searches), the kind, sender and day filters, the hits
// and matching people of the latest run, and the current hit of the
// in-chat navigator. Runs may overlap; only the newest stores its result.

#include "core/runtime/clock.h"
#include "features/messages/data/chat_search.h"
#include "features/messages/presentation/controller/messages_home_handoffs.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What a run asks the message store for.
struct ChatSearchRequest {
  QString userId;
  QString otherUserId;  // empty: every conversation
  QString query;        // as typed
  std::optional<qint64> fromMs;
  std::optional<qint64> toMs;
};

class ChatSearchController : public QObject {
  Q_OBJECT
public:
  static constexpr Millis debounce{220};
  static constexpr int maxPeople = 20;

  using Loader = std::function<QCoro::Task<QVariantList>(ChatSearchRequest request)>;
  struct Options {
    QString myUserId;
    std::function<QString(const QString&)> nameFor;
    QString peerUserId;  // not empty: in-chat mode
    QString peerName;
    QVariantList conversations;
    Loader loader;  // empty: the local message database
    QString initialQuery;
  };

  explicit ChatSearchController(Options options, QObject* parent = nullptr);
  ~ChatSearchController() override;

  // Takes the initial query, and searches it at once when it is not blank.
  void start();

  bool inChat() const { return !m_options.peerUserId.isEmpty(); }
  QString peerName() const { return m_options.peerName; }
  bool hasCriteria() const { return !m_query.trimmed().isEmpty() || m_day.has_value(); }
  QString query() const { return m_query; }
  ChatSearchFilter filter() const { return m_filter; }
  ChatSearchSender sender() const { return m_sender; }
  std::optional<QDate> day() const { return m_day; }
  bool isLoading() const { return m_loading; }
  const QList<ChatSearchHit>& hits() const { return m_hits; }
  const QVariantList& people() const { return m_people; }
  int current() const { return m_current; }
  // Moves on each time a run stores its hits and people.
  quint64 resultsRevision() const { return m_resultsRevision; }
  // The query as the hits compare it.
  QString normalisedQuery() const { return chatSearchNormalise(m_query); }

  // A typed change: the search follows once typing rests.
  void setQuery(const QString& text);
  // The field submitted: a search now.
  void submit();
  void setFilter(ChatSearchFilter filter);
  void setSender(ChatSearchSender sender);
  // A picked day (its local calendar day counts), or none.
  void setDay(std::optional<QDate> day);
  // The next (+1) or previous (−1) hit, round from the last to the first.
  void step(int delta);

  // The day's window: its local midnight and exactly 24 hours later.
  static std::pair<qint64, qint64> dayWindow(const QDate& day);
  // People of the conversation list whose name or e-mail holds the query.
  static QVariantList matchRoster(const QVariantList& conversations, const QString& query);
  static ChatSearchResult resultFor(const ChatSearchHit& hit) { return {hit.peerId, hit.messageId}; }
  static ChatSearchResult personResult(const QString& userId) { return {userId, QString()}; }

  // One search with the current criteria.
  QCoro::Task<> run();

Q_SIGNALS:
  void changed();
  // The current hit moved by the navigator.
  void stepped(int position);

private:
  void runNow();
  QCoro::Task<QVariantList> load(ChatSearchRequest request);

  Options m_options;
  ClockTimer m_debounce;
  bool m_loading = false;
  quint64 m_generation = 0;
  QString m_query;
  ChatSearchFilter m_filter = ChatSearchFilter::all;
  ChatSearchSender m_sender = ChatSearchSender::anyone;
  std::optional<QDate> m_day;
  QList<ChatSearchHit> m_hits;
  QVariantList m_people;
  int m_current = -1;
  quint64 m_resultsRevision = 0;
};
