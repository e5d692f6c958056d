#pragma once

// The face embeddings the vision helper computed from the labelled face
// pictures ({support}/face_embeddings.json, written by the helper at each
// reload, readable by the user only). Read again whenever the file changed
// since the last read, so a face enrolled during the run is seen.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class FaceEmbeddingStore {
  friend class AppRoot;

public:
  using Embeddings = QMap<QString, QList<QList<float>>>;

  static FaceEmbeddingStore& instance();
  // Label to its embeddings; empty when the file is missing, unreadable or
  // of another shape.
  Embeddings load();
  static QString file();

private:
  FaceEmbeddingStore() = default;
  std::optional<Embeddings> m_loaded;
  QDateTime m_modified;
  qint64 m_size = -1;
};
