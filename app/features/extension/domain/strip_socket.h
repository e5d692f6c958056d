#pragma once

// One socket as a power strip lists it on its own HTTP interface, and the
// body of the command that switches it.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <stdexcept>

// The strip's answer cannot be read as its sockets.
class StripAnswerError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct StripSocket {
  QString socketId;    // never empty: the position + 1 when the strip gave none
  QString socketName;  // never empty: "Socket <position + 1>" when the strip gave none
  QString name;        // the strip's display name for it; may be empty
  bool status = false;
  qint64 pin = 0;

  // `index` is the entry's zero-based position. Throws StripAnswerError for a
  // pin that is not a whole number.
  static StripSocket fromMap(const QJsonObject& map, int index);
  // The whole GET "/socket" answer: a JSON array of objects, else StripAnswerError.
  static QList<StripSocket> listFrom(const QByteArray& body);
  // What the switch shows as its title.
  QString title() const { return name.isEmpty() ? socketName : name; }
  // {"socketId", "socketName", "pinNumber", "status"} in that order, compact.
  QByteArray statusBody(bool wanted) const;
  bool operator==(const StripSocket&) const = default;
};
