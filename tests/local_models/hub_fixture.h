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

#include <optional>

namespace localai {

inline QJsonObject hubFile(const QString& path, qint64 size) { return {{"type", "file"}, {"path", path}, {"size", size}}; }

inline QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A tree file stored with Git LFS: the Hub states its SHA-256 as "lfs.oid".
inline QJsonObject hubLfsFile(const QString& path, qint64 size, const QString& sha256) {
  QJsonObject file = hubFile(path, size);
  file.insert("lfs", QJsonObject{{"oid", sha256}, {"size", size}, {"pointerSize", 134}});
  return file;
}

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
    serveCheckedFiles();
  }
  // Small model files under "/resolve/main/", outside every collection, each
  // with the SHA-256 its tree states: "checked-good" is served as stated,
  // "checked-bad" is other bytes than its digest names, "checked-plain" has
  // no digest at all.
  void serveCheckedFiles() {
    goodBytes = QByteArray(300 * 1024, 'g');
    badBytes = QByteArray(300 * 1024, 'b');
    const QByteArray plainBytes(1000, 'p');
    const struct {
      const char* repo;
      const char* file;
      QByteArray served;
      std::optional<QString> stated;
    } files[] = {
        {"litert-community/checked-good", "good.task", goodBytes, sha256Hex(goodBytes)},
        {"litert-community/checked-bad", "bad.task", badBytes, sha256Hex("what the publisher uploaded")},
        {"litert-community/checked-plain", "plain.task", plainBytes, std::nullopt},
    };
    for (const auto& f : files) {
      const QString repo = QString::fromLatin1(f.repo);
      const QString name = QString::fromLatin1(f.file);
      tree(repo, {f.stated ? hubLfsFile(name, f.served.size(), *f.stated) : hubFile(name, f.served.size())});
      hub.on("GET", "/" + repo + "/resolve/main/" + name, FakeReply::raw(200, f.served, "application/octet-stream"));
    }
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
  QByteArray goodBytes;
  QByteArray badBytes;
};

}  // namespace localai
