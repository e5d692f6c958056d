/*
 * Registers fixed answers that a client can walk from top to bottom: an owner's collections, the
 * items of a collection by its slug, then the file tree of a model by its id. A search answer
 * offers a second way in to the trees. The steps are linked just by strings, so a slug or id
 * changed in one answer must change in the route that continues from it too. Nothing is stored
 * between requests.
 */
#include "demo_local_models.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Model files are stored with Git LFS, so the Hub states each one's SHA-256
// (here a stand-in digest: the demo serves no model bytes).
QJsonObject demoHubFile(const QString& path, qint64 size) {
  // The digest is taken from the path, so a file has the same one on every run and different paths
  // get different ones. It cannot match the bytes of a download.
  const QString oid = QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex());
  return {{"type", "file"}, {"path", path}, {"size", size}, {"lfs", QJsonObject{{"oid", oid}, {"size", size}}}};
}

QJsonObject demoHubItems(const QStringList& ids) {
  QJsonArray items;
  for (const QString& id : ids) items.append(QJsonObject{{"type", "model"}, {"id", id}});
  return {{"items", items}};
}

}  // namespace

void addDemoLocalModels(FakeBackend& backend) {
  backend.on("GET", "/hub/api/collections", [](const RecordedRequest& r) {
    // Any other owner, or none, gets the second list below.
    if (r.query.queryItemValue("owner") == "google")
      return FakeReply::json(QJsonArray{
          QJsonObject{{"slug", "google/gemma-3n-preview-1"}, {"title", "Gemma 3n Preview"}},
          QJsonObject{{"slug", "google/multi-modality-2"}, {"title", "Gemma Multi-Modality"}},
      });
    return FakeReply::json(QJsonArray{
        QJsonObject{{"slug", "litert-community/desktop-models-3"}, {"title", "Desktop Models"}},
    });
  });
  backend.on("GET", "/hub/api/collections/google/gemma-3n-preview-1",
             FakeReply::json(demoHubItems({"google/gemma-3n-E2B-it-litert-preview"})));
  // The same model as in the collection above, so a client that joins both lists meets its id
  // twice.
  backend.on("GET", "/hub/api/collections/google/multi-modality-2",
             FakeReply::json(demoHubItems({"google/gemma-3n-E2B-it-litert-preview"})));
  backend.on("GET", "/hub/api/collections/litert-community/desktop-models-3",
             FakeReply::json(demoHubItems({"litert-community/Qwen2.5-1.5B-Instruct", "litert-community/DeepSeek-R1-Distill-Qwen-1.5B"})));
  // Both sizes are above 2147483647, so they do not fit a 32-bit int; demoHubFile() takes qint64
  // for that reason.
  backend.on("GET", "/hub/api/models/google/gemma-3n-E2B-it-litert-preview/tree/main",
             FakeReply::json(QJsonArray{demoHubFile("gemma-3n-E2B-it-int4.task", 3136226711),
                                        demoHubFile("gemma-3n-E2B-it-int4.litertlm", 3388604416)}));
  backend.on("GET", "/hub/api/models/litert-community/Qwen2.5-1.5B-Instruct/tree/main",
             FakeReply::json(QJsonArray{demoHubFile("Qwen2.5-1.5B-Instruct_multi-prefill-seq_q8_ekv4096.task", 1597931520),
                                        demoHubFile("Qwen2.5-1.5B-Instruct_web.task", 1500000000)}));
  backend.on("GET", "/hub/api/models/litert-community/DeepSeek-R1-Distill-Qwen-1.5B/tree/main",
             FakeReply::json(QJsonArray{demoHubFile("DeepSeek-R1-Distill-Qwen-1.5B_multi-prefill-seq_q8_ekv4096.litertlm",
                                                    1833400320)}));
  // The query is not read: every search gets these two models.
  backend.on("GET", "/hub/api/models", FakeReply::json(QJsonArray{
                                           QJsonObject{{"id", "litert-community/Phi-4-mini-instruct"}, {"downloads", 5120}, {"likes", 41}},
                                           QJsonObject{{"id", "litert-community/SmolLM-135M-Instruct"}, {"downloads", 2210}, {"likes", 12}},
                                       }));
  // Continues from the first search hit; this model is in none of the collections above.
  backend.on("GET", "/hub/api/models/litert-community/Phi-4-mini-instruct/tree/main",
             FakeReply::json(QJsonArray{demoHubFile("Phi-4-mini-instruct_multi-prefill-seq_q8_ekv1280.task", 3910000000)}));
}
