#pragma once

// A live search of the Hugging Face models API, the lookup of a repository's
// runnable file and the user catalogue entry made from it. Requests go to
// the Hub's address setting with the Hub's own plain client: never the
// backend's bearer, never cookies. Repository ids from answers are checked
// (owner/name) and encoded before they reach a path.

#include "core/runtime/clock.h"
#include "core/shared/utils/ordered_json.h"
#include "features/local_ai/domain/model_entry.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

class AppLocalizations;

namespace localai {

struct HfSearchResult {
  QString id;  // publisher/name
  qint64 downloads = 0;
  qint64 likes = 0;
  QString pipelineTag;
  QStringList tags;

  // After the last "/" (the whole id without one).
  QString repo() const;
  // Before the first "/" ("unknown" without one).
  QString publisher() const;
  // Throws std::runtime_error when the answer is not a list; entries without an id are dropped.
  static QList<HfSearchResult> listFrom(const QByteArray& body);
};

struct HfRunnable {
  HfRuntime runtime = HfRuntime::edge;
  QString path;
  qint64 size = 0;
  QString format;  // "litertlm", "task", "gguf" or "onnx"
  std::optional<QString> sha256;  // as the tree states it

  static QString localizedRuntimeLabel(HfRuntime runtime, const AppLocalizations& t);
};

class HfModelSearchError : public std::runtime_error {
public:
  explicit HfModelSearchError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class HfModelSearch {
public:
  static constexpr int resultLimit = 25;
  static constexpr Millis searchTimeout{15000};
  static constexpr Millis treeTimeout{20000};

  // `hubBaseUrl`: scheme and host of the Hub, no trailing slash.
  explicit HfModelSearch(QString hubBaseUrl);

  // Most downloaded first. Nothing is sent for a blank query. Throws
  // HfModelSearchError ("Hugging Face search failed (HTTP 503)") and transport errors.
  QCoro::Task<QList<HfSearchResult>> search(QString query) const;
  // The first file of the best runtime: in-app (.litertlm, .task), then a
  // model runner (.gguf), then a pure model (.onnx); none without one.
  // Throws for an id that is not owner/name and for a failed listing.
  QCoro::Task<std::optional<HfRunnable>> resolveRunnable(QString repoId) const;

  static std::optional<HfRunnable> pickRunnable(const QJsonArray& tree);
  // The user catalogue entry of an in-app file, for `platforms`.
  OrderedJson toUserModelJson(const AppLocalizations& t, const HfSearchResult& result, const HfRunnable& runnable,
                              const QStringList& platforms) const;
  // The model's page on the Hub.
  QString modelPageUrl(const QString& repoId) const;

  const QString& baseUrl() const { return m_base; }

private:
  QString m_base;
};

}  // namespace localai
