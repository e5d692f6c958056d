#pragma once

// Fetches a firmware image of the backend for a local update, with an HTTP
// client of its own that lives only for the one download. The first request
// goes to the API with the bearer token and follows no redirect; a redirect
// is followed to an http(s) location (relative ones resolved against the
// URL that answered) without the token. The image's SHA-256 is read from
// the authenticated answer only. The image is bounded in size and the whole
// download in time; every failure comes back as a text for the user, never
// as an exception.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

struct FirmwareDownloadResult {
  QByteArray image;                     // whole; empty on failure
  std::optional<QString> expectedSha256;  // the API answer's "x-firmware-sha256"
  QString failure;                      // empty when `image` is the image

  bool ok() const { return failure.isEmpty(); }
};

class FirmwareDownload {
public:
  // Until the head of each answer arrives.
  static constexpr Millis headTimeout{60000};
  // The whole download, redirects and body included.
  static constexpr Millis overallTimeout{600000};
  static constexpr int maxRedirects = 5;
  // Build setting with the largest image in bytes.
  static constexpr const char* maxBytesSetting = "firmwareDownloadMaxBytes";
  static constexpr qint64 defaultMaxBytes = 16 * 1024 * 1024;
  static qint64 maxBytes();

  // `url` must be https; `accessToken` is sent only to it.
  static QCoro::Task<FirmwareDownloadResult> fetch(QUrl url, QString accessToken);

  // The user-facing texts of the failures.
  static QString badRedirectText();
  static QString statusText(int status);
  static QString emptyText();
  static QString networkErrorText();
  static QString timedOutText();
  static QString tooLargeText();
};
