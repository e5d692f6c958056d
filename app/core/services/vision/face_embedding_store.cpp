#include "core/services/vision/face_embedding_store.h"

#include "core/runtime/service_owner.h"
#include "core/services/vision/python_face_recognition_bridge.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

FaceEmbeddingStore& FaceEmbeddingStore::instance() { return AppRoot::current().get<FaceEmbeddingStore>(); }

QString FaceEmbeddingStore::file() { return PythonFaceRecognitionBridge::embeddingsPath(); }

namespace {

class ShapeError : public std::runtime_error {
public:
  ShapeError() : std::runtime_error("face_embeddings.json is not a map of labels to lists of number lists") {}
};

FaceEmbeddingStore::Embeddings decode(const QByteArray& text) {
  const QJsonDocument doc = QJsonDocument::fromJson(text);
  if (!doc.isObject()) throw ShapeError();
  FaceEmbeddingStore::Embeddings out;
  const QJsonObject top = doc.object();
  for (auto it = top.begin(); it != top.end(); ++it) {
    if (!it.value().isArray()) throw ShapeError();
    QList<QList<float>> vectors;
    for (const QJsonValue& element : it.value().toArray()) {
      if (!element.isArray()) throw ShapeError();
      QList<float> vector;
      for (const QJsonValue& n : element.toArray()) {
        if (!n.isDouble()) throw ShapeError();
        vector.append(static_cast<float>(n.toDouble()));
      }
      vectors.append(vector);
    }
    out.insert(it.key(), vectors);
  }
  return out;
}

}  // namespace

FaceEmbeddingStore::Embeddings FaceEmbeddingStore::load() {
  const QFileInfo info(file());
  const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
  const qint64 size = info.exists() ? info.size() : -1;
  if (m_loaded && modified == m_modified && size == m_size) return Embeddings(*m_loaded);
  m_modified = modified;
  m_size = size;
  Embeddings read;
  if (info.exists()) {
    QFile f(info.filePath());
    try {
      if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
      read = decode(f.readAll());
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("[FaceEmbeddingStore] unreadable: ") + QString::fromUtf8(e.what());
      read.clear();
    }
  }
  m_loaded = read;
  return read;
}
