#pragma once

// The company world with a loaded controller and a tab on screen: snack
// bars recorded, dialogs and sheets answered by `answers` (dismissed when it
// has none), writes driven with the fake clock.

#include "company_world.h"
#include "support/recording_presenter.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"

#include <QComboBox>
#include <QJsonArray>

#include <deque>
#include <memory>
#include <optional>

// Answers each dialog or sheet with the next scripted step: a result, or
// a function that works the built panel and gives the result.
class ScriptedPanels : public HalvixOverlayPresenter {
public:
  using Step = std::function<QCoro::Task<QVariant>(QWidget* panel)>;
  std::deque<Step> steps;
  QStringList kinds;
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    kinds.append(request.kind == Kind::dialog ? QStringLiteral("dialog") : QStringLiteral("sheet"));
    if (steps.empty()) co_return QVariant();
    Step step = std::move(steps.front());
    steps.pop_front();
    auto result = std::make_shared<QVariant>();
    std::unique_ptr<QWidget> panel(request.build([result](const QVariant& v) { *result = v; }));
    panel->resize(480, 640);
    panel->show();
    const QVariant answer = co_await step(panel.get());
    co_return result->isValid() ? *result : answer;
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
  static Step answer(QVariant value) {
    return [value](QWidget*) -> QCoro::Task<QVariant> { co_return value; };
  }
};

class CompanyTabWorld : public CompanyWorld {
protected:
  void SetUp() override {
    CompanyWorld::SetUp();
    presenter.panels = &panels;
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    MessageService::setMessenger(nullptr);
    tab.reset();
    controller.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    CompanyWorld::TearDown();
  }

  // u1 in "c1", owned by "boss" unless u1 is the owner; the role comes from
  // the company service ("/orgs" lists nothing, so no role is derived).
  void joinAs(const QString& role) {
    if (role == QLatin1String("owner")) {
      fake->addCompany("c1", "Acme", "u1");
    } else {
      fake->addCompany("c1", "Acme", "boss");
      fake->addMember("c1", "u1", {role});
    }
    backend.on("GET", "/orgs", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray{}}}));
  }
  CompanyController& load() {
    controller = std::make_unique<CompanyController>();
    EXPECT_TRUE(finish(controller->load()));
    return *controller;
  }
  template <typename Tab>
  Tab& show() {
    MessageService::setMessenger(nullptr);
    auto* made = new Tab(controller.get());
    tab.reset(made);
    tab->resize(900, 1400);
    tab->show();
    MessageService::setMessenger(new InWindowMessenger(tab.get()));
    settle();
    return *made;
  }

  // A write's sentence once it finished, the event loop and clock turning.
  std::optional<QString> run(QCoro::Task<std::optional<QString>> write) {
    auto out = std::make_shared<std::optional<std::optional<QString>>>();
    collect(std::move(write), out);
    EXPECT_TRUE(driveUntil(clock, [&] { return out->has_value(); }));
    return out->value_or(std::nullopt);
  }
  void settle(int ms = 100) { (void)driveUntil(clock, [] { return false; }, ms); }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done); }

  template <typename T = QWidget>
  T* find(const QString& name) const {
    return tab ? tab->findChild<T*>(name) : nullptr;
  }
  static QStringList items(HalvixDropdown* box) {
    QStringList out;
    if (!box) return out;
    for (int i = 0; i < box->combo()->count(); ++i) out.append(box->combo()->itemText(i));
    return out;
  }
  static void choose(HalvixDropdown* box, int index) {
    box->combo()->setCurrentIndex(index);
    emit box->combo()->activated(index);
  }
  QStringList writes() const {
    QStringList out;
    for (const RecordedRequest& r : fake->runtimeRequests())
      if (r.method != QLatin1String("GET")) out.append(r.method + " " + r.path);
    return out;
  }

  ScriptedPanels panels;
  RecordingPresenter presenter;
  std::unique_ptr<CompanyController> controller;
  std::unique_ptr<QWidget> tab;

private:
  static QCoro::Task<> collect(QCoro::Task<std::optional<QString>> write,
                               std::shared_ptr<std::optional<std::optional<QString>>> out) {
    try {
      *out = co_await std::move(write);
    } catch (...) {
      ADD_FAILURE() << "the write failed";
      *out = std::optional<QString>();
    }
  }
};
