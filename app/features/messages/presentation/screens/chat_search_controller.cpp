/*
 * Turns search criteria into hits. The setters store a criterion, emit changed and lead to run(),
 * at once or after the typing delay; run() fetches rows through load(), builds hits and people
 * from them and emits changed again. A generation counter settles overlapping runs: one whose
 * number is no longer the newest drops its rows. Views follow changed, and stepped when the
 * navigator moves.
 */
#include "features/messages/presentation/screens/chat_search_controller.h"

#include "core/runtime/async.h"
#include "core/services/chat_db/chat_local_db.h"
#include "features/messages/data/dm_row_values.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QTime>

#include <exception>
#include <utility>

ChatSearchController::ChatSearchController(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

ChatSearchController::~ChatSearchController() { m_debounce.cancel(); }

void ChatSearchController::start() {
  m_query = m_options.initialQuery;
  if (!m_query.trimmed().isEmpty()) runNow();
}

void ChatSearchController::setQuery(const QString& text) {
  m_query = text;
  // Replaces the pending timer, so ten quick keystrokes cause one run, 220 ms after the last.
  // changed still goes out at once, for views that follow the text.
  m_debounce.cancel();
  const QPointer<ChatSearchController> self(this);
  m_debounce = Clock::instance().startTimer(debounce, false, this, [self] {
    if (self) self->runNow();
  });
  Q_EMIT changed();
}

void ChatSearchController::submit() {
  m_debounce.cancel();
  runNow();
}

void ChatSearchController::setFilter(ChatSearchFilter filter) {
  if (filter == m_filter) return;
  m_filter = filter;
  Q_EMIT changed();
  runNow();
}

void ChatSearchController::setSender(ChatSearchSender sender) {
  if (sender == m_sender) return;
  m_sender = sender;
  Q_EMIT changed();
  runNow();
}

void ChatSearchController::setDay(std::optional<QDate> day) {
  if (day && !day->isValid()) day.reset();
  m_day = day;
  Q_EMIT changed();
  runNow();
}

void ChatSearchController::step(int delta) {
  if (m_hits.isEmpty()) return;
  const int n = static_cast<int>(m_hits.size());
  // Adding n keeps the remainder from staying negative: with 3 hits, a step of -1 from position 0
  // gives -1, then 2.
  m_current = (((m_current + delta) % n) + n) % n;
  Q_EMIT changed();
  Q_EMIT stepped(m_current);
}

std::pair<qint64, qint64> ChatSearchController::dayWindow(const QDate& day) {
  const qint64 from = QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
  return {from, from + 86'400'000};
}

QVariantList ChatSearchController::matchRoster(const QVariantList& conversations, const QString& query) {
  const QString needle = chatSearchNormalise(query);
  QVariantList out;
  if (needle.isEmpty()) return out;
  QSet<QString> seen;
  for (const QVariant& v : conversations) {
    if (out.size() >= maxPeople) break;
    const QVariantMap row = v.toMap();
    const QString id = DmRow::text(row.value(QStringLiteral("userId")));
    // The first row of an id decides: a repeat is skipped even if the first did not match.
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    const QString haystack = (DmRow::text(row.value(QStringLiteral("displayName"))) + u' ' +
                              DmRow::text(row.value(QStringLiteral("email"))))
                                 .toLower();
    if (haystack.contains(needle)) out.append(row);
  }
  return out;
}

void ChatSearchController::runNow() { fireAndForget(run(), QStringLiteral("chat_search.run")); }

QCoro::Task<QVariantList> ChatSearchController::load(ChatSearchRequest request) {
  try {
    if (m_options.loader) {
      // The copy lives in the coroutine's frame, so the loader stays valid if this controller goes
      // during the wait.
      const Loader loader = m_options.loader;
      QVariantList rows = co_await loader(request);
      co_return rows;
    }
    QVariantList rows = co_await ChatLocalDb::searchMessages(request.userId, request.query, request.otherUserId,
                                                             request.fromMs, request.toMs);
    co_return rows;
  } catch (const std::exception&) {
    // A store that fails finds nothing; the screen says so as for no match.
  }
  co_return QVariantList();
}

QCoro::Task<> ChatSearchController::run() {
  // Counted up before the criteria check, so clearing the search also outdates a run that is still
  // waiting.
  const quint64 generation = ++m_generation;
  if (!hasCriteria()) {
    m_hits.clear();
    m_people.clear();
    m_current = -1;
    m_loading = false;
    ++m_resultsRevision;
    Q_EMIT changed();
    co_return;
  }
  m_loading = true;
  Q_EMIT changed();
  ChatSearchRequest request;
  request.userId = m_options.myUserId;
  request.otherUserId = m_options.peerUserId;
  request.query = m_query;
  if (m_day) {
    const auto [from, to] = dayWindow(*m_day);
    request.fromMs = from;
    request.toMs = to;
  }
  const QPointer<ChatSearchController> self(this);
  const QVariantList rows = co_await load(request);
  // self is tested first, as the generation is gone with the controller. Older hits stay in place
  // until this point, so a view can keep showing them while loading.
  if (!self || m_generation != generation) co_return;
  const auto nameFor = m_options.nameFor ? m_options.nameFor : [](const QString& id) { return id; };
  m_hits = chatSearchBuildHits(m_filter, rows, m_options.myUserId, nameFor, m_query, m_sender);
  m_people = inChat() ? QVariantList() : matchRoster(m_options.conversations, m_query);
  m_current = m_hits.isEmpty() ? -1 : 0;
  m_loading = false;
  ++m_resultsRevision;
  Q_EMIT changed();
}
