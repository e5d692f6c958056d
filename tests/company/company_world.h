#pragma once

// A signed-in user ("u1", whose bearer token is the id) against the company
// runtime's fake, with the REST client's notices recorded and a way to cut
// the network.

#include "support/company_runtime_fake.h"
#include "support/fake_network_links.h"
#include "support/test_world.h"

#include "core/config/build_settings.h"
#include "features/company/presentation/controller/company_controller.h"

#include <QCoreApplication>

#include <memory>
#include <optional>

class CompanyWorld : public ApiWorld {
protected:
  void SetUp() override {
    ApiWorld::SetUp();
    fake = std::make_unique<CompanyRuntimeFake>(backend);
    fake->addUser("u1");
    signIn("u1", "u1");
  }
  void TearDown() override {
    links.reset();
    fake.reset();
    ApiWorld::TearDown();
  }

  // Runs `task` while the event loop turns and the clock moves in `step`s.
  bool finish(QCoro::Task<> task, Millis step = Millis(20)) {
    auto done = std::make_shared<bool>(false);
    collect(std::move(task), done);
    return driveUntil(clock, [&] { return *done; }, kDriveLimitMs, step);
  }

  // No network link, and nothing listens on the API's port.
  void goOffline() {
    links.emplace(QList<NetworkLink>{NetworkLink::none});
    QJsonObject values = settings->values();
    values.insert("apiBaseUrl", "https://127.0.0.1:1");
    BuildSettings::instance().setOverrides(values);
    AppEnv::reset();
  }
  // Connections refused while the machine has a network.
  void refuseConnections() {
    QJsonObject values = settings->values();
    values.insert("apiBaseUrl", "https://127.0.0.1:1");
    BuildSettings::instance().setOverrides(values);
    AppEnv::reset();
  }

  void goOnlineAgain() {
    links.reset();
    BuildSettings::instance().setOverrides(settings->values());
    AppEnv::reset();
  }

  // The paths of the company runtime's requests, in order.
  QStringList runtimePaths() const {
    QStringList out;
    for (const RecordedRequest& r : fake->runtimeRequests()) out.append(r.method + " " + r.path);
    return out;
  }

  std::unique_ptr<CompanyRuntimeFake> fake;
  std::optional<FakeNetworkLinks> links;

private:
  static QCoro::Task<> collect(QCoro::Task<> task, std::shared_ptr<bool> done) {
    try {
      co_await std::move(task);
    } catch (...) {
      ADD_FAILURE() << "the task failed";
    }
    *done = true;
  }
};
