/*
 * Runs the MyApp window against a fake backend and a test-driven clock, so a test can sign in,
 * click widgets by object name and read back what was posted. signInAs() must come before
 * launch(), because the app starts from the stored session; SetUp() already does this for the
 * owner. settle() and waitFor() move the clock while events are handled, and click() settles by
 * itself. The user in actingAs is shared: signInAs() writes it and the access routes read it when
 * they answer.
 */
#pragma once

// The sharing pages' world: the program running on the TLS fake backend,
// the access routes answering as `actingAs`, local time in Tehran, snack
// bars recorded, and "owner" signed in with two devices of its own.

#include "support/fake_access_backend.h"
#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "shell/navigation/my_app.h"

#include <QLabel>
#include <QTest>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>

class TehranTime {
public:
  TehranTime() {
    // An empty m_previous means TZ was not set at all, so the destructor unsets it instead of
    // leaving an empty value behind.
    if (qEnvironmentVariableIsSet("TZ")) m_previous = qgetenv("TZ");
    qputenv("TZ", "Asia/Tehran");
    tzset();
  }
  ~TehranTime() {
    if (m_previous)
      qputenv("TZ", *m_previous);
    else
      qunsetenv("TZ");
    tzset();
  }

private:
  std::optional<QByteArray> m_previous;
};

class SharingPagesWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signInAs(QStringLiteral("owner"));
    fake.addDevice("d1", "Front door", "owner");
    fake.addDevice("d2", "Garage", "owner");
    fake.addDevice("g1", "Guest lamp", "guest");
    // The current presenter is stored before the swap; read after it, instance() would hand back
    // snacks itself.
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
    HalvixMotion::setReduced(true);
  }
  void TearDown() override {
    // The window goes first, while the presenter, clock and backend it may use are still in place.
    app.reset();
    HalvixMotion::setReduced(false);
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  void signInAs(const QString& user, const std::optional<QString>& role = std::nullopt) {
    AuthSessionSave save;
    save.token = QStringLiteral("token-") + user;
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = user;
    save.role = role;
    save.expireDateUtc = inOneHour();
    // A failed ASSERT returns from this helper only: actingAs keeps the previous user and the
    // caller runs on.
    ASSERT_TRUE(runTask(AuthStorage::save(save)).value_or(false));
    actingAs = user;
  }
  void launch() {
    app = std::make_unique<MyApp>();
    app->resize(900, 1300);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
  }
  void settle() {
    // Eight steps of 50 ms make 400 ms; handling events between steps lets work started by one
    // timer meet the next.
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }
  // The last visible widget of that name under `root` (the app's window by default).
  template <typename T = QWidget>
  T* find(const QString& name, QWidget* root = nullptr) const {
    QWidget* in = root ? root : app.get();
    if (!in) return nullptr;
    const auto all = in->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return nullptr;
  }
  void click(const QString& name, QWidget* root = nullptr) {
    QWidget* w = find(name, root);
    ASSERT_TRUE(w) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  QString text(const QString& name, QWidget* root = nullptr) const {
    auto* label = find<QLabel>(name, root);
    return label ? label->text() : QString();
  }
  QList<RecordedRequest> posts(const QString& path) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requestsTo(path))
      if (r.method == u"POST") out.append(r);
    return out;
  }

  // As the first member it sets the zone before the members below are built and restores it after
  // they are destroyed.
  TehranTime tehran;
  QString actingAs;
  FakeAccessBackend fake{backend, [this](const RecordedRequest&) { return actingAs; }};
  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};
