#pragma once

// The backend's catalogue of detector models sold with products. Keeps no
// state: every call asks the backend.

#include "core/services/cameras/ai_model_dto.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class AiModelsService {
public:
  // The models offered for `productId`; an empty id asks nothing. Data that
  // is not a list throws std::runtime_error; REST failures reach the caller.
  static QCoro::Task<QList<AiModelDto>> listByProductId(QString productId);
};
