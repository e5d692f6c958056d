#pragma once

// The user's AI provider choice as the backend keeps it.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

struct AiProviderConfig {
  QString provider = QStringLiteral("halvix");
  bool managed = false;
  bool hasApiKey = false;
  QString hostDeviceId;  // for a local provider: the computer that serves it; empty for any

  static AiProviderConfig fromJson(const QJsonObject& data);
};

class AiProviderApi {
public:
  // GET "/AiProvider/config"; failures reach the caller.
  static QCoro::Task<AiProviderConfig> getConfig();
};
