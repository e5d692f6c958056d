#pragma once

// Calls to the backend made outside the REST client's session handling
// (sign-out, revocation, code exchange). They still go over the validating,
// pinned transport, refuse anything but HTTPS and are time-limited, so a
// stalled server can never hold up a local sign-out.

#include "core/shared/services/api/pinned_http_client.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

class PlainHttp {
public:
  static constexpr Millis defaultTimeout{10000};

  // POSTs `jsonBody` with "Content-Type: application/json", no bearer token,
  // no redirects. Throws ApiException without status for a URL that is not
  // HTTPS, HttpTransportError when no answer came in time.
  static QCoro::Task<HttpAnswer> postJson(QString url, QByteArray jsonBody, Millis timeout = defaultTimeout);
};
