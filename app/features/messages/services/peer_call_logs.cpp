#include "features/messages/services/peer_call_logs.h"

#include "core/services/calls/call_history_store.h"
#include "core/shared/services/api/api_client.h"

#include <QList>
#include <QVariantMap>

#include <exception>

namespace {

QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

class HistoryCallLogs final : public PeerCallLogs {
public:
  QSet<QString> idsFor(const QString& peerId) const override {
    QSet<QString> ids;
    if (peerId.isEmpty()) return ids;
    for (const QVariantMap& record : CallHistoryStore::instance().entries().value()) {
      const QString id = textOf(record.value(QStringLiteral("id")));
      if (!id.isEmpty() && textOf(record.value(QStringLiteral("peerId"))) == peerId) ids.insert(id);
    }
    return ids;
  }

  QCoro::Task<> removeFromCache(QSet<QString> ids) override {
    if (ids.isEmpty()) co_return;
    auto& records = CallHistoryStore::instance().entries();
    QList<QVariantMap> kept;
    for (const QVariantMap& record : records.value())
      if (!ids.contains(textOf(record.value(QStringLiteral("id"))))) kept.append(record);
    if (kept.size() != records.value().size()) records.setValue(kept);
  }

  QCoro::Task<bool> deleteOnServer(QString id) override {
    try {
      ApiRequestOptions options;
      options.method = QStringLiteral("DELETE");
      options.reportFailures = false;
      (void)co_await ApiClient::request(QStringLiteral("/Call/logs/") + ApiClient::encodePathSegment(id),
                                        std::move(options));
      co_return true;
    } catch (const std::exception&) {
      co_return false;
    }
  }
};

}  // namespace

PeerCallLogs& PeerCallLogs::history() {
  static HistoryCallLogs logs;
  return logs;
}
