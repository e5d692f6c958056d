#pragma once

// The list of on-device models offered on this computer, from four sources
// merged weakest first: Hub discovery, the shipped asset, a remote catalogue
// and the user's own models. Cheap; build one per use. `load` never fails.

#include "core/runtime/clock.h"
#include "core/shared/utils/ordered_json.h"
#include "features/local_ai/domain/model_entry.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace localai {

struct ModelCatalogConfig {
  std::optional<QString> remoteCatalogUrl;
  bool enableHfDiscovery = true;
  QList<OrderedJson> userModels;
  Millis discoveryLimit{6000};
  Millis remoteLimit{9000};
  Millis remoteRequestLimit{8000};
  // Empty: the stored Hub address.
  QString hubBaseUrl;
  // Empty: the platform this build runs on.
  QString platform;
};

class ModelCatalogRepo {
public:
  explicit ModelCatalogRepo(ModelCatalogConfig config = {});

  QCoro::Task<QList<ModelEntry>> load() const;

  // A user model over a shipped one with its url takes its place; one with
  // only its id removes it and goes to the end.
  static QList<ModelEntry> mergeByUrl(const QList<ModelEntry>& base, const QList<ModelEntry>& overlay);
  // Empty for anything but an array; throws on the first bad object.
  static QList<ModelEntry> parseList(const QByteArray& text, CatalogSource source);
  static QList<ModelEntry> parseUserModels(const QList<OrderedJson>& models);

private:
  QCoro::Task<QList<ModelEntry>> loadRemote() const;

  ModelCatalogConfig m_config;
};

}  // namespace localai
