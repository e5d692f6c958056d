#pragma once

// The profile picture's two direct requests to the API endpoint (upload and
// removal), sent outside the REST client: the bearer token is the only
// header, no refresh, no retry, redirects never followed, and the upload
// gives up after a minute without finishing. Also the preparation of a
// picked picture (size checked before decoding, scaled to fit, JPEG) and the
// reading of the uploaded picture's address.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct PreparedPicture {
  QByteArray jpeg;
  QString fileName;
};

class ProfilePictureClient {
public:
  static constexpr int maxSide = 2000;
  static constexpr int jpegQuality = 90;
  // A picked file larger than this is not decoded at all.
  static constexpr qint64 maxFileBytes = 30 * 1024 * 1024;
  static constexpr Millis uploadTimeout{60000};
  static constexpr Millis removeTimeout{30000};

  // The picture at `path` ready to send; none when it is too large, cannot
  // be read or does not decode. Decodes off the UI thread.
  static QCoro::Task<std::optional<PreparedPicture>> prepare(QString path);
  // The file name sent for `path`: its last segment (split at "/" and "\"),
  // or "profile.jpg" when that is empty.
  static QString fileNameFor(const QString& path);

  // The HTTP status and body of the upload; throws HttpTransportError when
  // nothing came back (no connection, the time limit).
  struct Answer {
    int status = 0;
    QByteArray body;
  };
  static QCoro::Task<Answer> upload(PreparedPicture picture, QString userId, QString token);
  static QCoro::Task<Answer> remove(QString userId, QString token);

  // The uploaded picture's address: a JSON answer's data.pictureUrl,
  // data.PictureUrl, pictureUrl or PictureUrl; for a body that is no JSON,
  // the first quoted "pictureUrl" member found in its text. None otherwise.
  static std::optional<QString> pictureUrlIn(const QByteArray& body);
};
