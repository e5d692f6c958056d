#pragma once

// The backend's call paths over the REST client; it keeps no state.

#include "core/services/calls/call_models.h"

#include <qcoro/qcorotask.h>

class CallApi {
public:
  // GET "/Call/ice-config". Throws what the REST client throws.
  static QCoro::Task<WebRtcConfiguration> loadIceConfiguration();
  // The answer's data as the reader takes it: unwrapped once from "value" or
  // "data", keys normalised, the lower-case forms of the three fields copied
  // to their exact names.
  static QJsonObject iceConfigurationMap(const QJsonObject& data);
};
