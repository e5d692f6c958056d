#pragma once

// Approves a payment with the user's face on this computer: one still from
// the camera, compared by the face service with the faces enrolled under the
// signed-in user's id. A match gives a fresh nonce for the payment request.
//
// The face step is the user's confirmation only: a single still without a
// liveness check, and a nonce the client makes itself, prove nothing to the
// backend, which must authorise the payment on its own side.
//
// The picture stays in memory: it is dropped after the comparison and never
// reaches a file, the log or a crash report. Static operations only; the
// face service, the enrolment store and the capture page are ports of the
// process that tests replace.

#include "core/services/vision/face_embedding_store.h"
#include "core/services/vision/vision_results.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

enum class FacePaymentOutcome { matched, cancelled, notMatched, unavailable };

struct FacePaymentResult {
  FacePaymentOutcome outcome = FacePaymentOutcome::cancelled;
  // Only with `matched`.
  std::optional<QString> nonce;

  static FacePaymentResult cancelled() { return {FacePaymentOutcome::cancelled, std::nullopt}; }
  static FacePaymentResult notMatched() { return {FacePaymentOutcome::notMatched, std::nullopt}; }
  static FacePaymentResult unavailable() { return {FacePaymentOutcome::unavailable, std::nullopt}; }
};

// The face service as the check uses it. The default is this computer's
// vision helper, which says "not available" when it cannot start or has no
// recognition model.
class FacePaymentRecognizer {
public:
  virtual ~FacePaymentRecognizer() = default;
  virtual QCoro::Task<bool> isAvailable() = 0;
  virtual QCoro::Task<bool> reloadFaces() = 0;
  // None when the request failed; an empty list when no face was found.
  virtual QCoro::Task<std::optional<QList<FaceDetectionResult>>> detectAndRecognize(QByteArray picture,
                                                                                    QStringList labels) = 0;
};

// The enrolled faces: label to vectors. The default is FaceEmbeddingStore's.
class FacePaymentEnrolments {
public:
  virtual ~FacePaymentEnrolments() = default;
  virtual FaceEmbeddingStore::Embeddings load() = 0;
};

// Opens the capture page on `context` and gives the still, or none when the
// user left it (or this computer has no camera to take one with).
using FacePaymentCapture = std::function<QCoro::Task<std::optional<QByteArray>>(QWidget* context)>;

class FacePaymentAuth {
public:
  static constexpr int maxAttempts = 2;
  static constexpr int nonceRandomBytes = 24;

  // Shows its dialogs and the capture page on `context`; after every wait a
  // closed page ends the check as `cancelled` without another dialog.
  static QCoro::Task<FacePaymentResult> confirm(QWidget* context);

  // Null puts the default back.
  static void setRecognizer(std::unique_ptr<FacePaymentRecognizer> recognizer);
  static void setEnrolments(std::unique_ptr<FacePaymentEnrolments> enrolments);
  static void setCapture(FacePaymentCapture capture);

private:
  static QCoro::Task<bool> hasEnrollment(QString userId);
  static QString freshNonce(const QString& userId);
  static QCoro::Task<bool> askProceed(QWidget* context, QString message, QString cancelLabel, QString confirmLabel,
                                      QString title);
  static QCoro::Task<> couldNotVerify(QWidget* context);
  static QCoro::Task<> info(QWidget* context, QString message, QString title, QString icon);
};
