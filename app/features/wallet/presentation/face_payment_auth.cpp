#include "features/wallet/presentation/face_payment_auth.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/face_recognition_service.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/widgets/camera_capture_screen.h"
#include "features/wallet/presentation/widgets/wallet_page_parts.h"
#include "features/wallet/wallet_process_state.h"
#include "l10n/keys/common.h"
#include "l10n/keys/wallet.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// This computer's vision helper. It hides its failures behind an empty
// answer, so a request that reached it never counts as failed here.
class HelperFaceRecognizer final : public FacePaymentRecognizer {
public:
  // A helper that is there but cannot start (its OpenCV missing) recognises nobody either.
  QCoro::Task<bool> isAvailable() override { co_return co_await FaceRecognitionService::helperAnswers(); }
  // The user's own face pictures come from the account first (a face added
  // on another device counts here too); offline, the ones here are used.
  QCoro::Task<bool> reloadFaces() override {
    const AuthSession stored = co_await AuthStorage::read();
    const QString user = stored.userId.value_or(QString());
    if (!user.isEmpty()) {
      try {
        co_await FacePicturesSyncService::syncFacePicturesForLabel(user, user);
      } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[FacePaymentAuth] face pictures not synced: ") + QString::fromUtf8(e.what());
      }
    }
    co_return co_await FaceRecognitionService::reloadFaces();
  }
  QCoro::Task<std::optional<QList<FaceDetectionResult>>> detectAndRecognize(QByteArray picture,
                                                                            QStringList labels) override {
    std::optional<QStringList> only(std::move(labels));
    QList<FaceDetectionResult> faces = co_await FaceRecognitionService::detectAndRecognize(std::move(picture), only);
    co_return faces;
  }
};

class StoredFaceEnrolments final : public FacePaymentEnrolments {
public:
  FaceEmbeddingStore::Embeddings load() override { return FaceEmbeddingStore::instance().load(); }
};

QCoro::Task<std::optional<QByteArray>> cameraStill(QWidget* context) {
  Navigator* navigator = context ? Navigator::of(context) : nullptr;
  if (!navigator) co_return std::nullopt;
  co_return co_await CameraCaptureScreen::pick(*navigator, true);
}

FacePaymentCapture& captureSlot() {
  return WalletProcessState::instance().faceCapture.get([] { return FacePaymentCapture(cameraStill); });
}

FacePaymentRecognizer& recognizer() { return AppRoot::current().port<FacePaymentRecognizer, HelperFaceRecognizer>(); }
FacePaymentEnrolments& enrolments() { return AppRoot::current().port<FacePaymentEnrolments, StoredFaceEnrolments>(); }

// The big icon over a dialog's message.
QWidget* faceDialogBody(QWidget* context, const QString& icon, const QString& message) {
  const HalvixColors c = hv(context);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* glyph = new QLabel;
  glyph->setObjectName(QStringLiteral("face-payment-icon"));
  glyph->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + icon, 56, c.textMuted, 2.0));
  glyph->setAlignment(Qt::AlignCenter);
  column->addWidget(glyph);
  column->addWidget(walletText(message, c.textMuted, 12, 400, "face-payment-message"));
  return body;
}

}  // namespace

void FacePaymentAuth::setRecognizer(std::unique_ptr<FacePaymentRecognizer> r) { AppRoot::current().setPort(std::move(r)); }

void FacePaymentAuth::setEnrolments(std::unique_ptr<FacePaymentEnrolments> e) { AppRoot::current().setPort(std::move(e)); }

void FacePaymentAuth::setCapture(FacePaymentCapture capture) {
  captureSlot() = capture ? std::move(capture) : FacePaymentCapture(cameraStill);
}

QCoro::Task<FacePaymentResult> FacePaymentAuth::confirm(QWidget* context) {
  const QPointer<QWidget> page(context);
  const AuthSession stored = co_await AuthStorage::read();
  if (!page) co_return FacePaymentResult::cancelled();
  const QString userId = stored.userId.value_or(QString());
  if (userId.isEmpty()) co_return FacePaymentResult::unavailable();

  // Without a helper that can recognise faces nothing can be compared: that
  // is said as such, before the camera opens.
  const bool available = co_await recognizer().isAvailable();
  if (!page) co_return FacePaymentResult::cancelled();
  if (!available) {
    QWidget* shown = page;
    co_await couldNotVerify(shown);
    co_return FacePaymentResult::unavailable();
  }

  const bool enrolled = co_await hasEnrollment(userId);
  if (!page) co_return FacePaymentResult::cancelled();
  if (!enrolled) {
    const AppLocalizations& t = AppLocalizations::of(page);
    const QString body = t.text(tx::walletFaceNotSetUpBody);
    const QString title = t.text(tx::walletFaceNotSetUpTitle);
    const QString icon = QStringLiteral("face-off.svg");
    QWidget* shown = page;
    co_await info(shown, body, title, icon);
    co_return FacePaymentResult::unavailable();
  }

  const FacePaymentCapture capture = captureSlot();
  for (int attempts = 0;;) {
    if (attempts >= maxAttempts) co_return FacePaymentResult::notMatched();
    if (!page) co_return FacePaymentResult::cancelled();
    QWidget* where = page;
    std::optional<QByteArray> picture = co_await capture(where);
    if (!page || !picture) co_return FacePaymentResult::cancelled();
    const QStringList labels{userId};
    QByteArray still = std::exchange(*picture, QByteArray());
    picture.reset();
    const std::optional<QList<FaceDetectionResult>> faces =
        co_await recognizer().detectAndRecognize(std::move(still), labels);
    if (!page) co_return FacePaymentResult::cancelled();
    if (!faces) {
      QWidget* shown = page;
    co_await couldNotVerify(shown);
      co_return FacePaymentResult::unavailable();
    }
    const bool matched = std::any_of(faces->begin(), faces->end(), [&userId](const FaceDetectionResult& f) {
      return f.isMatch && f.label && *f.label == userId;
    });
    if (matched) co_return FacePaymentResult{FacePaymentOutcome::matched, freshNonce(userId)};

    const AppLocalizations& t = AppLocalizations::of(page);
    const bool first = attempts == 0;
    const QString question = first ? t.text(tx::walletFaceTryAgainBody) : t.text(tx::walletFaceStillNoMatchBody);
    const QString cancel = t.text(tx::commonCancel);
    const QString proceed = first ? t.text(tx::walletFaceTryAgainButton) : t.text(tx::walletFaceTryOnceMoreButton);
    const QString title = t.text(tx::walletFaceNotRecognisedTitle);
    QWidget* shown = page;
    const bool again = co_await askProceed(shown, question, cancel, proceed, title);
    ++attempts;
    if (!page || !again) co_return FacePaymentResult::cancelled();
  }
}

QCoro::Task<> FacePaymentAuth::couldNotVerify(QWidget* context) {
  const QPointer<QWidget> page(context);
  if (!page) co_return;
  const AppLocalizations& t = AppLocalizations::of(page);
  const QString body = t.text(tx::walletFaceCouldNotVerifyBody);
  const QString title = t.text(tx::walletFaceCouldNotVerifyTitle);
  const QString icon = QStringLiteral("camera-off.svg");
  QWidget* shown = page;
  co_await info(shown, body, title, icon);
}

QCoro::Task<bool> FacePaymentAuth::hasEnrollment(QString userId) {
  try {
    (void)co_await recognizer().reloadFaces();
    const FaceEmbeddingStore::Embeddings stored = enrolments().load();
    const auto it = stored.constFind(userId);
    co_return it != stored.constEnd() && !it->isEmpty();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[FacePaymentAuth] enrolment check failed: ") + QString::fromUtf8(e.what());
  }
  co_return false;
}

QString FacePaymentAuth::freshNonce(const QString& userId) {
  QByteArray random(nonceRandomBytes, Qt::Uninitialized);
  QRandomGenerator::system()->generate(random.begin(), random.end());
  const QByteArray text = userId.toUtf8() + ':' + QByteArray::number(Clock::instance().nowMsSinceEpoch()) + ':' +
                          random.toBase64(kBase64Url);
  random.fill('\0');
  return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64(kBase64Url));
}

QCoro::Task<bool> FacePaymentAuth::askProceed(QWidget* context, QString message, QString cancelLabel,
                                              QString confirmLabel, QString title) {
  const QPointer<QWidget> page(context);
  if (!page) co_return false;
  HalvixDialog::Options options;
  options.cancelLabel = cancelLabel;
  options.confirmVariant = HalvixButtonVariant::primary;
  QWidget* body = faceDialogBody(page, QStringLiteral("face-sad.svg"), message);
  QWidget* where = page;
  const std::optional<bool> answer = co_await HalvixDialog::show<bool>(where, title, body, confirmLabel, options);
  co_return answer.value_or(false);
}

QCoro::Task<> FacePaymentAuth::info(QWidget* context, QString message, QString title, QString icon) {
  const QPointer<QWidget> page(context);
  if (!page) co_return;
  const QString ok = AppLocalizations::of(page).text(tx::commonOk);
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("face-payment-info");
  request.build = [page, message, title, icon, ok](const HalvixOverlayPresenter::Close& close) {
    QWidget* body = faceDialogBody(page, icon, message);
    QWidget* panel = HalvixDialog::buildPanel(title, body, ok, HalvixDialog::Options(),
                                              [close](bool) { close(QVariant(true)); });
    // One button: the message is all there is to take in.
    if (auto* cancel = panel->findChild<QWidget*>(QStringLiteral("halvix-dialog-cancel"))) cancel->hide();
    return panel;
  };
  QWidget* where = page;
  (void)co_await HalvixOverlayPresenter::instance().present(where, request);
}
