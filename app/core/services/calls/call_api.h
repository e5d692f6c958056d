#pragma once

// The backend's call paths over the REST client; it keeps no state.

#include "core/services/calls/call_history_log.h"
#include "core/services/calls/call_models.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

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
};
