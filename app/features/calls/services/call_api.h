#pragma once

// The backend's call paths over the REST client; it keeps no state.

#include "features/calls/services/call_history_log.h"
#include "features/calls/services/call_models.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

struct LiveKitJoinToken {
  QString token;
  QString url;  // may be empty
  bool operator==(const LiveKitJoinToken&) const = default;
};

class CallApi {
public:
  // GET "/Call/ice-config". Throws what the REST client throws.
  static QCoro::Task<WebRtcConfiguration> loadIceConfiguration();
  // The answer's data as the reader takes it: unwrapped once from "value" or
  // "data", keys normalised, the lower-case forms of the three fields copied
  // to their exact names.
  static QJsonObject iceConfigurationMap(const QJsonObject& data);

  // GET "/Call/logs" with "limit" "200": the records as the answer holds
  // them (a list under "items", "Items", "value" or "data", one record, or none).
  static QCoro::Task<QList<CallLogDto>> fetchCallLogs();
  // POST "/Call/logs". Throws "Unexpected response when creating call log"
  // when the answer holds no record.
  static QCoro::Task<CallLogDto> createCallLog(CallLogCreateRequest request);
  // DELETE "/Call/logs/" + the id as one path segment: the answer's success
  // flag. An empty id throws "Call log id is required".
  static QCoro::Task<bool> deleteCallLog(QString id);
  static QList<QJsonObject> callLogRecords(const QJsonObject& data);

  // POST "/Call/rooms/<room id>/livekit-token": the SFU's join token and
  // its URL. A room id that is not UUID-shaped throws before any request
  // (ids come from other people's invites); an answer without a token
  // throws std::logic_error.
  static QCoro::Task<LiveKitJoinToken> fetchLiveKitToken(QString roomId);
  // 8-4-4-4-12 hex digits, with or without braces.
  static bool isRoomIdShaped(const QString& roomId);
};
