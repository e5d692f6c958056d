#include "features/messages/services/peer_call_logs.h"

#include "features/calls/services/call_history_store.h"


namespace {

// The call history store's records of the person: its stored copy first,
// then the server, one record after the other.
class HistoryCallLogs final : public PeerCallLogs {
public:
  QSet<QString> idsFor(const QString& peerId) const override {
    QSet<QString> ids;
    if (peerId.isEmpty()) return ids;
    for (const CallHistoryLog& log : CallHistoryStore::instance().logs().value())
      if (!log.id.isEmpty() && log.peerId == peerId) ids.insert(log.id);
    return ids;
  }

  QCoro::Task<> removeFromCache(QSet<QString> ids) override {
    co_await CallHistoryStore::instance().removeCallLogsFromCache(std::move(ids));
  }

  QCoro::Task<bool> deleteOnServer(QString id) override {
    co_return co_await CallHistoryStore::instance().deleteCallLog(std::move(id));
  }
};

}  // namespace

PeerCallLogs& PeerCallLogs::history() {
  static HistoryCallLogs logs;
  return logs;
}
