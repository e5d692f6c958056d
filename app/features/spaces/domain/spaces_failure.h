#pragma once

// A failed spaces request: the message, the HTTP status (0 for a transport
// failure, none when the failure did not come from the REST client) and the
// backend's error code.

#include <QString>

#include <optional>

struct SpacesFailure {
  QString message;
  std::optional<int> status;
  std::optional<QString> code;

  // "SpacesFailure(<status>[/<code>]): <message>".
  QString toString() const;
};
