#pragma once

// A signed-in program has its connections to the backend open when a page
// is opened: it has asked the backend for its start, its dashboard and its
// hubs before, and the network keeps up to six connections to a host. A
// benchmark that opens a page in a fresh process would pay their TLS
// handshakes (both ends of them, the loopback backend being in the same
// process) in its first timed open; this opens them before the clock.

#include "core/shared/services/api/api_client.h"
#include "support/fake_backend.h"
#include "support/run_task.h"

#include <QJsonObject>

#include <exception>
#include <vector>

namespace WarmConnections {

inline QCoro::Task<> askAtOnce(QString path, int count) {
  std::vector<QCoro::Task<ApiResponse>> asked;
  for (int i = 0; i < count; ++i) {
    ApiRequestOptions options;
    asked.push_back(ApiClient::request(path, options));
  }
  for (QCoro::Task<ApiResponse>& one : asked) {
    try {
      (void)co_await one;
    } catch (const std::exception&) {
    }
  }
}

// `count` requests at once, each on a connection of its own.
inline void open(FakeBackend& backend, int count = 6) {
  const QString path = QStringLiteral("/bench/warm");
  backend.on("GET", path, FakeReply::json(QJsonObject{{"success", true}}));
  (void)runTask(askAtOnce(path, count), Millis(10000));
}

}  // namespace WarmConnections
