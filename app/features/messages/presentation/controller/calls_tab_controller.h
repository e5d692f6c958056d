#pragma once

// The calls tab of the Messages screen, without any widget: its own copy of
// the account's call history merged from the store, the rows it shows (one
// per call, filtered once the search can show), the pulls that reveal the
// search and reload, the delayed reload after a call, deleting a call with
// its duplicate records, and the inbox previews of each peer's newest call.

#include "core/runtime/clock.h"
#include "features/calls/services/call_history_log.h"
#include "features/messages/domain/call_log_rules.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

class CallsTabController : public QObject {
  Q_OBJECT
public:
  static constexpr int revealPullPx = 32;
  static constexpr int refreshPullPx = 90;
  static constexpr Millis refreshDelay{700};

  struct Ports {
    std::function<void(const QString& text)> showMessage;               // the app's snack bar
    std::function<QVariantMap(const QString& peerId)> profileFor;        // empty when unknown
    std::function<void(const QList<CallLogRules::InboxPreview>&)> notePreviews;  // the inbox, at once
    std::function<void(const QString& peerId)> refreshConversation;      // after records went
    std::function<void(const QString& peerId, const QString& name)> openCallType;
  };

  explicit CallsTabController(QObject* parent = nullptr);
  ~CallsTabController() override;

  void setPorts(Ports ports) { m_ports = std::move(ports); }
  // Where a row's tap goes: the voice-or-video choice of the call surface.
  void setCallTypeOpener(std::function<void(const QString& peerId, const QString& name)> open) {
    m_ports.openCallType = std::move(open);
  }
  // Follows the store from now on and loads it once.
  void start();
  // Nothing changes after this.
  void dispose();

  // The merged history, newest first; each id once.
  const QList<CallHistoryLog>& callLogs() const { return m_logs; }
  // One row per call, filtered while the list is searchable.
  const QList<CallHistoryLog>& rows();
  bool isSearchable();
  bool isSearchRevealed() const { return m_searchRevealed; }
  QString filterText() const { return m_filter; }
  void setFilterText(const QString& text);
  bool isRefreshing() const { return m_refreshing; }
  bool isRefreshScheduled() const { return m_refreshTimer.isActive(); }

  // The list pulled this far past its top.
  void onPull(int overscrollPx);
  // Reloads the store once at a time.
  QCoro::Task<> refreshViaPull();
  // One store reload 700 ms from the first request; later ones join it.
  void scheduleRefresh();
  // Deletes the record and those of the same call, one after another.
  QCoro::Task<> deleteCallLogGroup(CallHistoryLog log);
  // The shown name of a record's person.
  QString personName(const CallHistoryLog& log) const;
  QString pictureUrl(const CallHistoryLog& log) const;
  void openCallType(const CallHistoryLog& log);

  // Merges the store's list; public for the store's notifier.
  void handleStoreUpdate();

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<> loadStored();
  void removeFromState(const QSet<QString>& ids);
  void show(const QString& text);

  Ports m_ports;
  bool m_mounted = true;
  QList<CallHistoryLog> m_logs;
  QString m_filter;
  bool m_searchRevealed = false;
  bool m_refreshing = false;
  ClockTimer m_refreshTimer;
  quint64 m_revision = 0;
  quint64 m_rowsRevision = ~quint64(0);
  QList<CallHistoryLog> m_rows;
  bool m_searchable = false;
};
