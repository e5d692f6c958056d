#pragma once

// HTTPS exchanges over the shared network manager with the platform's
// certificate validation (never relaxed), the pin check of CertPinning and a
// deadline for the whole exchange on the app clock.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

struct HttpOutgoing {
  QUrl url;
  QByteArray method = "GET";
  QList<std::pair<QByteArray, QByteArray>> headers;
  std::optional<QByteArray> body;
  Millis timeout{12000};
  bool followRedirects = false;
  // An answer whose body grows past this is dropped as a transport failure.
  std::optional<qint64> maxBodyBytes;
};

struct HttpAnswer {
  int status = 0;
  QByteArray body;
  QHash<QByteArray, QByteArray> headers;  // lower-case names; repeated values joined by ","

  std::optional<QString> header(const QByteArray& lowerName) const;
};

// Nothing usable came back: no connection, a refused certificate, a deadline.
class HttpTransportError : public std::exception {
public:
  enum class Kind { offline, timeout, transport };
  HttpTransportError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)), m_what(m_text.toStdString()) {}
  Kind kind() const { return m_kind; }
  const QString& text() const { return m_text; }
  const char* what() const noexcept override { return m_what.c_str(); }
  static QString kindName(Kind kind);

private:
  Kind m_kind;
  QString m_text;
  std::string m_what;
};

class PinnedHttpClient {
public:
  // Sends one request and reads the whole answer. Throws HttpTransportError.
  QCoro::Task<HttpAnswer> send(HttpOutgoing outgoing);
};
