#pragma once

// Grounds the chat requests this computer serves: one system message in
// front of the conversation with the hub knowledge text shipped with the
// app and, for the owner's own requests, a short live list of the owner's
// smart plugs and climate sensors (rebuilt at most every 5 minutes). A
// request that already carries the marker is left as it is. Grounding never
// fails a request.
//
// Owner: AccountSession (the live list is the account's).

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DuvKnowledgeService {
public:
  static constexpr Millis liveTextLifetime{300000};
  static constexpr const char* groundingKey = "duv_grounding_enabled";
  static constexpr const char* liveGroundingKey = "duv_live_grounding_enabled";
  static constexpr const char* knowledgeMarker = "[Halvix-DUV]";
  static constexpr const char* devicesMarker = "[Halvix-DEVICES]";

  using ListFetch = std::function<QCoro::Task<QList<QJsonObject>>(QString userId)>;

  explicit DuvKnowledgeService(AccountSession::Key);
  static DuvKnowledgeService& instance();

  // The grounded request (a new object), or the request unchanged. The live
  // device list is added only when `withLiveDevices`.
  QCoro::Task<QJsonValue> groundRequest(QJsonValue request, bool withLiveDevices);
  QCoro::Task<bool> isEnabled();
  QCoro::Task<bool> isLiveGroundingEnabled();

  // The device lists (the account's by default) and the knowledge file.
  void setFetchers(ListFetch plugs, ListFetch sensors);
  void setKnowledgePath(QString path) { m_knowledgePath = std::move(path); }

  // The live text built from the two lists (empty when both are empty).
  static QString liveTextFrom(const QList<QJsonObject>& plugs, const QList<QJsonObject>& sensors);

private:
  QString knowledge();
  QCoro::Task<QString> liveDeviceContext();

  QString m_knowledgePath;
  std::optional<QString> m_knowledge;
  std::optional<bool> m_enabled;
  std::optional<bool> m_liveEnabled;
  std::optional<QString> m_liveText;
  qint64 m_liveBuiltAtMs = 0;
  ListFetch m_plugs;
  ListFetch m_sensors;
  AliveToken m_alive;
};
