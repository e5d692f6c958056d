#pragma once

// Creating an org space on the backend.

#include "features/spaces/domain/spaces_failure.h"

#include "core/shared/models/user_space.h"
#include "core/shared/services/api/api_response.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SpacesGateway {
public:
  virtual ~SpacesGateway() = default;
  // The created space; fails with SpacesFailure.
  virtual QCoro::Task<UserSpace> createOrg(QString name) = 0;
};

class HttpSpacesGateway : public SpacesGateway {
public:
  // POST "/spaces/org" {"name": name} with the REST client's defaults.
  QCoro::Task<UserSpace> createOrg(QString name) override;

  // The answer's space: under "value" or else "data" when that is an
  // object, else the data itself; no data gives an empty object.
  static QJsonObject objectOf(const std::optional<QJsonObject>& data);
};
