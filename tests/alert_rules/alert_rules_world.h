/*
 * Opens alert rule controllers against the fake backend and hands the tests settled ones. The
 * fixture owns every controller opened through it and the tests work with raw pointers, which stay
 * valid until TearDown. The prompts given to the controllers write back into the fixture, so the
 * controllers have to be destroyed before it. Backend answers need to be registered before a
 * controller is opened, because opening already waits for the loads.
 */
#pragma once

// Alert rule screens against the fake backend: a signed-in world whose
// delete-all question answers from a field, with every snack bar recorded.

#include "support/device_screen_world.h"

#include "features/devices/presentation/controller/detector_actions_controller.h"
#include "features/devices/presentation/controller/temperature_actions_controller.h"

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class AlertRulesWorld : public DeviceScreenWorld {
protected:
  AlertRulesPrompts prompts() {
    AlertRulesPrompts p;
    // The answer is read when the question is asked, so a test can change it between two calls on
    // the same controller.
    p.confirmDeleteAll = [this]() -> QCoro::Task<bool> {
      ++deleteQuestions;
      co_return deleteAnswer;
    };
    p.showMessage = [this](QString text) { shown.append(text); };
    return p;
  }

  // Text that does not parse yields an empty object, so a typo in a test's JSON shows up as
  // missing data, not as an error.
  static QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
  static QJsonArray array(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).array(); }
  // An answer whose body is the text as written, so key order and 30.0 reach the client.
  static FakeReply rawEnvelope(const char* data) {
    return FakeReply::json(QByteArray(R"({"success":true,"data":)") + data + '}');
  }
  void acceptAll(const QString& path) {
    backend.on("PUT", path, FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonValue()}}));
  }
  // Empty when nothing was sent, so a missing request fails as a body mismatch instead of reading
  // from an empty list.
  QByteArray lastBody(const QString& path) const {
    const auto sent = backend.requestsTo(path);
    return sent.isEmpty() ? QByteArray() : sent.last().body;
  }

  DetectorActionsController* openDetector(const QVariant& arguments) {
    // The vector may move its unique_ptrs when it grows, but the controllers stay where they are,
    // so pointers from earlier calls remain usable.
    detectors.push_back(std::make_unique<DetectorActionsController>(prompts()));
    DetectorActionsController* c = detectors.back().get();
    c->open(arguments);
    // Rules and lists load separately, so both have to finish.
    EXPECT_TRUE(waitFor([c] { return !c->loading() && !c->listsLoading(); }));
    settle();
    return c;
  }
  TemperatureActionsController* openTemperature(const QVariant& arguments) {
    temperatures.push_back(std::make_unique<TemperatureActionsController>(prompts()));
    TemperatureActionsController* c = temperatures.back().get();
    c->start();
    c->open(arguments);
    EXPECT_TRUE(waitFor([c] { return !c->loading() && !c->listsLoading(); }));
    settle();
    return c;
  }

  static QStringList ids(const AlertRulesController* c) {
    QStringList out;
    for (const auto& h : c->rules()) out.append(AlertRuleModel::text(AlertRuleModel::field(h.rule, "id")));
    return out;
  }

  // Light and dark, then Arabic (right to left) in light.
  void arabicShots(const QString& name, QWidget* window, const std::function<void()>& restyled = {}) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("alert_rules"));
    QDir().mkpath(dir.path());
    for (auto mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
      runTask(AppTheme::setMode(mode));
      // The theme must have settled before the callback runs, since the callback may rebuild parts
      // from the new theme.
      settleTheme();
      if (restyled) restyled();
      EXPECT_TRUE(window->grab().save(dir.filePath(
          QStringLiteral("%1_%2.png").arg(name, mode == HalvixThemeMode::light ? "light" : "dark"))));
    }
    // The loop ended in dark mode, so light is set again for the Arabic shot.
    runTask(AppTheme::setMode(HalvixThemeMode::light));
    runTask(LocaleController::instance().setLocale(AppLocale("ar")));
    window->setLayoutDirection(Qt::RightToLeft);
    settleTheme();
    settle(60);
    if (restyled) restyled();
    EXPECT_TRUE(window->grab().save(dir.filePath(name + QStringLiteral("_ar.png"))));
    // Theme and locale are application-wide, so they are put back for the tests that follow.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    window->setLayoutDirection(Qt::LeftToRight);
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settleTheme();
  }

  bool deleteAnswer = true;
  int deleteQuestions = 0;
  QStringList shown;
  std::vector<std::unique_ptr<DetectorActionsController>> detectors;
  std::vector<std::unique_ptr<TemperatureActionsController>> temperatures;

  void TearDown() override {
    // The controllers go first, while the backend and the clock of the base world still exist.
    detectors.clear();
    temperatures.clear();
    DeviceScreenWorld::TearDown();
  }
};
