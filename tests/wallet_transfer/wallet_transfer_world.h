#pragma once

// The transfer tests' world: the fake backend over TLS with user u1 signed
// in, the scripted face service, the enrolled faces in memory, a capture
// page that answers a fixed JPEG, and a presenter that records snack bars
// and answers each dialog as the test scripted (confirm, cancel, or a
// dismissal when nothing is scripted).

#include "support/face_payment_fakes.h"
#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/wallet/presentation/face_payment_auth.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLabel>

#include <deque>
#include <memory>

// Answers every dialog on the spot and keeps what it showed.
class ScriptedDialogs final : public HalvixOverlayPresenter {
public:
  struct Shown {
    QString name;
    QString title;
    QString text;  // every label of the panel
  };
  // true presses the filled button, false the text button; none left dismisses.
  std::deque<bool> answers;
  QList<Shown> shown;
  // The last panel, kept for a picture of it (never pressed once kept).
  std::unique_ptr<QWidget> last;

  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    QVariant result;
    std::unique_ptr<QWidget> panel(request.build([&result](const QVariant& v) { result = v; }));
    Shown s;
    s.name = request.name;
    if (auto* title = panel->findChild<QLabel*>(QStringLiteral("halvix-overlay-title"))) s.title = title->text();
    for (QLabel* l : panel->findChildren<QLabel*>())
      if (!l->text().isEmpty()) s.text += l->text() + u'\n';
    shown.append(s);
    if (!answers.empty()) {
      const bool yes = answers.front();
      answers.pop_front();
      auto* button =
          panel->findChild<HalvixButton*>(yes ? QStringLiteral("halvix-dialog-confirm") : QStringLiteral("halvix-dialog-cancel"));
      if (button) button->accessibleActivate();
    }
    last = std::move(panel);
    co_return result;
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
  QStringList titles() const {
    QStringList out;
    for (const Shown& s : shown) out << s.title;
    return out;
  }
};

class TransferWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    presenter.panels = &dialogs;
    HalvixOverlayPresenter::setInstance(&presenter);
    auto r = std::make_unique<ScriptedFaceRecognizer>();
    faces = r.get();
    FacePaymentAuth::setRecognizer(std::move(r));
    auto e = std::make_unique<MemoryFaceEnrolments>();
    enrolled = e.get();
    FacePaymentAuth::setEnrolments(std::move(e));
    FacePaymentAuth::setCapture(camera.capture());
    signIn(QStringLiteral("u1"));
    enrol(QStringLiteral("u1"));
  }
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  void enrol(const QString& label) { enrolled->faces.insert(label, {{0.1f, 0.2f, 0.3f}}); }
  // The next detection finds these faces.
  void detects(QList<FaceDetectionResult> found) { faces->answers.push_back(std::move(found)); }
  void matchesUser() { detects({ScriptedFaceRecognizer::face(QStringLiteral("u1"))}); }

  static FakeReply ok(const QJsonValue& data = QJsonObject{}) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  bool drive(const std::function<bool()>& done, Millis step = Millis(5)) {
    return ::driveUntil(clock, done, kDriveLimitMs, step);
  }
  void settle() {
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(30));
      QCoreApplication::processEvents();
    }
  }

  RecordingPresenter presenter;
  ScriptedDialogs dialogs;
  FixedCapturePage camera;
  ScriptedFaceRecognizer* faces = nullptr;
  MemoryFaceEnrolments* enrolled = nullptr;
};
