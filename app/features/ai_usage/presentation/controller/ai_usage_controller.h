#pragma once

// State and logic of the AI usage page: the tokens this device consumed (by
// model) or served (by person) in one window kind, date range and search,
// merged with the rows the user's other devices uploaded; the totals; the
// limits with their meters; the managed plan's session and the credits.
// Only the newest load is applied; an older one that answers later is
// dropped.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "features/ai_usage/data/ai_usage_api.h"
#include "features/ai_usage/domain/current_session.h"
#include "features/ai_usage/domain/usage_buckets.h"
#include "features/ai_usage/domain/usage_rows.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AiUsageStore;
struct AiUsageRecord;

namespace ai_usage {

struct WindowTotals {
  qint64 fiveHour = 0;
  qint64 week = 0;
  qint64 month = 0;
};

// One line of a list: a model (consumed) or a person (served).
struct UsageGroup {
  QString key;
  QString name;  // first non-empty peer name; served only
  qint64 sent = 0;
  qint64 received = 0;
  qint64 total() const;
};

class AiUsageController final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis searchDebounce{350};
  // From the answers to the upload of this computer's summary.
  static constexpr Millis uploadPause{300};

  explicit AiUsageController(QObject* parent = nullptr);
  ~AiUsageController() override;

  // Start and refresh: local rows and cached limits at once, then the own
  // id and the device id, then the limits, credits, session and the other
  // computers' rows together, then (a moment later) the upload.
  QCoro::Task<> init();
  QCoro::Task<> load(bool showSkeleton = true);

  void setSection(const QString& section);
  void setWindow(UsageWindow window);
  // Each keystroke restarts the debounce; the query applies when it fires.
  void setSearchText(const QString& text);
  // A picked local day: "From" takes its midnight, "To" the next midnight.
  void setFromDay(const QDate& day);
  void setToDay(const QDate& day);
  void clearDates();
  // The last pick would have put the start after the end: it was not
  // applied, and the page says why beside the two days.
  bool rangeRefused() const { return m_rangeRefused; }
  // After the limit editor closed with a change.
  QCoro::Task<> limitsEdited();

  const UsageFilter& filter() const { return m_filter; }
  const QString& searchText() const { return m_searchText; }
  bool isLoading() const { return m_loading; }
  bool isOffline() const { return m_offline; }
  // The figures came from the offline copy of an earlier answer.
  bool isLastKnown() const { return m_lastKnown; }
  const UsageRows& shown() const { return m_shown; }
  const std::optional<AiLimitsResult>& limits() const { return m_limits; }
  const std::optional<AiCredits>& credits() const { return m_credits; }
  const CurrentSession& session() const { return m_session; }
  const QString& selfUserId() const { return m_selfUserId; }
  const QString& deviceId() const { return m_deviceId; }
  std::optional<WindowTotals> meterUsage(const QString& target) const;
  std::optional<AiTokenLimit> limitFor(const QString& target) const;
  // The shown rows grouped by model (consumed) or peer (served), largest first.
  QList<UsageGroup> groups() const;
  QString windowKind() const;

  // The day the "To" chip shows: the day before the exclusive end.
  std::optional<QDate> toDay() const;
  std::optional<QDate> fromDay() const;

  // This device's ledger as rows of the filter.
  static UsageRows localRows(const QList<AiUsageRecord>& records, const UsageFilter& filter);
  static UsageRows merge(const UsageRows& local, const QList<AiAggregateRow>& server);
  static QList<UsageGroup> groupBy(const QList<AiAggregateRow>& rows, bool byPeer);
  // The own limit is the "self" entry (empty when none); none for an empty store.
  static std::optional<AiLimitsResult> cachedLimits(const QList<AiTokenLimit>& stored);

Q_SIGNALS:
  void changed();

private:
  void primeFromCache();
  void loadMeterUsage();
  void onUsageChanged();
  QCoro::Task<> fetchLimits();
  QCoro::Task<> fetchCredits();
  QCoro::Task<> fetchSession();
  // The other computers' rows merged with `local`; false when a newer load
  // came since `generation` was taken.
  QCoro::Task<bool> fetchRows(UsageRows local, quint64 generation);
  void showLocal(const UsageRows& local);

  UsageFilter m_filter;
  bool m_rangeRefused = false;
  QString m_searchText;
  ClockTimer m_searchTimer;
  bool m_loading = true;
  bool m_offline = false;
  bool m_lastKnown = false;
  UsageRows m_shown;
  std::optional<UsageRows> m_primed;  // the ledger's rows of the cached picture
  QList<AiAggregateRow> m_serverRows;
  std::optional<AiLimitsResult> m_limits;
  QString m_selfUserId;
  QString m_deviceId;
  bool m_listenerBusy = false;
  std::optional<AiCredits> m_credits;
  CurrentSession m_session;
  QHash<QString, WindowTotals> m_meterUsage;
  quint64 m_generation = 0;
};

}  // namespace ai_usage
