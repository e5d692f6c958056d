#pragma once

// Pictures named by an address the backend gave (a profile picture): fetched
// over HTTPS with the app's certificate checks, at most `maxBytes`, decoded
// within Qt's image allocation limit and kept in memory by address.

#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

class NetworkImage {
public:
  static constexpr qint64 maxBytes = 8 * 1024 * 1024;

  // The picture, or a null image when the address is not https, the answer
  // fails or is not 200, is larger than `maxBytes` or is not a picture.
  static QCoro::Task<QImage> load(QString url);
};
