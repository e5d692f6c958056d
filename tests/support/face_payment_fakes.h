#pragma once

// Stand-ins for what the payment face check uses of this computer: a face
// service that answers what the test scripted, call by call; enrolled faces
// kept in memory; and a capture page that answers fixed JPEG bytes, nothing,
// or waits until the test lets it answer.

#include "core/runtime/async.h"
#include "features/wallet/presentation/face_payment_auth.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ScriptedFaceRecognizer final : public FacePaymentRecognizer {
public:
  bool available = true;
  // Every detection request fails.
  bool failing = false;
  // One answer per detection request, oldest first; none left gives no faces.
  std::deque<QList<FaceDetectionResult>> answers;
  int availabilityAsked = 0;
  int reloads = 0;
  QList<QStringList> labelsAsked;
  QList<QByteArray> pictures;

  QCoro::Task<bool> isAvailable() override {
    ++availabilityAsked;
    co_return available;
  }
  QCoro::Task<bool> reloadFaces() override {
    ++reloads;
    co_return available;
  }
  QCoro::Task<std::optional<QList<FaceDetectionResult>>> detectAndRecognize(QByteArray picture,
                                                                            QStringList labels) override {
    pictures.append(picture);
    labelsAsked.append(labels);
    if (failing) co_return std::nullopt;
    if (answers.empty()) co_return QList<FaceDetectionResult>{};
    QList<FaceDetectionResult> next = answers.front();
    answers.pop_front();
    co_return next;
  }

  static FaceDetectionResult face(const QString& label, bool isMatch = true) {
    FaceDetectionResult f;
    f.x1 = 0.2;
    f.y1 = 0.2;
    f.x2 = 0.6;
    f.y2 = 0.7;
    f.label = label;
    f.isMatch = isMatch;
    f.confidence = isMatch ? 0.9 : 0.2;
    return f;
  }
};

class MemoryFaceEnrolments final : public FacePaymentEnrolments {
public:
  FaceEmbeddingStore::Embeddings faces;
  FaceEmbeddingStore::Embeddings load() override { return faces; }
};

class FixedCapturePage {
public:
  // None: the user leaves the page without a picture.
  std::optional<QByteArray> answer = jpeg();
  // Waits for `release` instead of answering at once.
  bool hold = false;
  int opened = 0;

  FacePaymentCapture capture() {
    return [this](QWidget*) -> QCoro::Task<std::optional<QByteArray>> {
      ++opened;
      if (hold) {
        Completer<std::optional<QByteArray>> waiting;
        m_waiting.push_back(waiting);
        const std::optional<QByteArray> given = co_await waiting.future();
        co_return given;
      }
      co_return answer;
    };
  }
  bool waiting() const { return !m_waiting.empty() && !m_waiting.back().isCompleted(); }
  // Every held page answers.
  void release() {
    for (Completer<std::optional<QByteArray>>& w : std::exchange(m_waiting, {})) w.complete(answer);
  }

  // A small JPEG with a recognisable run of bytes in it.
  static QByteArray jpeg() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(180, 140, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
  }

private:
  std::vector<Completer<std::optional<QByteArray>>> m_waiting;
};
