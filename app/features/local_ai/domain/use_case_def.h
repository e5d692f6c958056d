#pragma once

// One use case of the on-device AI home page: its task, card texts (fixed
// English, as the use-case pages are), icon and accent colour.

#include "features/local_ai/domain/model_entry.h"

#include <QColor>
#include <QList>
#include <QString>

namespace localai {

struct UseCaseDef {
  ModelTask task = ModelTask::chat;
  QString title;
  QString subtitle;
  QString icon;  // an asset under assets/icons
  QColor color;
};

// The nine cards of the home page, in their order.
const QList<UseCaseDef>& homeUseCases();

}  // namespace localai
