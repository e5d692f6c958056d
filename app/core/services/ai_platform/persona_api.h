#pragma once

// The user's AI personas (device and camera characters people can message).
// Failures are the REST client's ApiException.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QJsonObject;

struct PersonaItem {
  QString id;
  QString name;
  QString kind;
  std::optional<QString> pictureUrl;
  bool isActive = true;

  // None for a row without an id.
  static std::optional<PersonaItem> fromJson(const QJsonObject& json);
  // The trimmed name, else the id, else "Device".
  QString displayName() const;
  // The trimmed kind with a capital first letter, else "Device".
  QString kindLabel() const;
};

class PersonaApi {
public:
  // GET "/Persona": the first present of "value", "data" or "personas"
  // (camel or Pascal); a bare list arrives as "value". Not a list: none.
  static QCoro::Task<QList<PersonaItem>> list();
};
