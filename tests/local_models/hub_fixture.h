#pragma once

// A Hugging Face Hub on loopback: a second TLS server beside the backend with
// two owners' collections, their items, repository trees, a search answer and
// small model files, with the Hub address setting pointing at it.

#include "support/test_world.h"

#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/data/hf_hub.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

namespace localai {

inline QJsonObject hubFile(const QString& path, qint64 size) { return {{"type", "file"}, {"path", path}, {"size", size}}; }

class HubWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    Preferences::instance().setString(HfHub::baseUrlKey, base());
    serveDefaultHub();
  }
  QString base() const { return hub.baseUrl().toString(); }

  void serveDefaultHub() {
    hub.on("GET", "/api/collections", [](const RecordedRequest& r) {
      const QString owner = r.query.queryItemValue("owner");
      if (owner == "litert-community")
        return FakeReply::json(QJsonArray{
            QJsonObject{{"slug", "litert-community/android-models-1"}, {"title", "Android Models"}},
            QJsonObject{{"slug", "litert-community/desktop-models-2"}, {"title", "Desktop Models"}},
            QJsonObject{{"slug", ""}, {"title", "No slug"}},
            QJsonObject{{"slug", "litert-community/other-3"}, {"title", "Something else"}},
        });
      return FakeReply::json(QJsonArray{
          QJsonObject{{"slug", "google/multi-modality-4"}, {"title", "Gemma Multi-Modality"}},
          QJsonObject{{"slug", "google/gemma-3n-preview-5"}, {"title", "Gemma 3n Preview"}},
      });
    });
    items("litert-community/android-models-1", {"litert-community/Qwen2.5-1.5B", "litert-community/only-android"});
    items("litert-community/desktop-models-2", {"litert-community/Qwen2.5-1.5B"});
    items("litert-community/other-3", {"litert-community/unlisted"});
    items("google/multi-modality-4", {"google/gemma-3n-E2B-it-litert-preview"});
    items("google/gemma-3n-preview-5", {"google/gemma-3n-E2B-it-litert-preview"});
    tree("litert-community/Qwen2.5-1.5B", {hubFile("q.task", 500 * 1048576), hubFile("q.litertlm", 600 * 1048576)});
    tree("litert-community/only-android", {hubFile("a.task", 1048576)});
    tree("google/gemma-3n-E2B-it-litert-preview", {hubFile("gemma-3n-E2B-it-int4.task", 3 * 1048576 + 524288)});
  }
  void items(const QString& slug, const QStringList& ids) {
    QJsonArray list;
    for (const QString& id : ids) list.append(QJsonObject{{"type", "model"}, {"id", id}});
    list.append(QJsonObject{{"type", "dataset"}, {"id", "x/dataset"}});
    hub.on("GET", "/api/collections/" + slug, FakeReply::json(QJsonObject{{"items", list}}));
  }
  void tree(const QString& repo, const QJsonArray& files) {
    hub.on("GET", "/api/models/" + repo + "/tree/main", FakeReply::json(files));
  }

  FakeBackend hub;
};

}  // namespace localai
