/*
 * Records what the link service asks of navigation and of the user instead of carrying it out.
 * LinkWorld fills the service's ports with lambdas over its own lists, so a link given to
 * deliver() shows up in nav.calls, shown or asked. Navigation is recorded after attachNavigator(),
 * which a test calls itself; TearDown takes the key back, since it points at a member of the
 * fixture.
 */
#pragma once

// Fakes of the app-link tests: a navigator that records what it was asked
// to do, a link source the test feeds, and a service wired to both.

#include "support/test_world.h"

#include "core/shared/navigation/app_navigator.h"
#include "shell/links/app_link_service.h"
#include "platform/app_links.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTest>
#include <QVariant>

#include <functional>
#include <optional>

struct NavCall {
  QString kind;  // "push", "pushWith", "aboveFirst", "removeAll"
  QString route;
  QVariant argument;
};

class RecordingAppNavigator final : public AppNavigator {
public:
  void pushNamed(const QString& route, const QVariantMap& arguments) override {
    // An empty map is kept as an invalid QVariant, so a test can tell a push without arguments by
    // isValid().
    calls.append({"push", route, arguments.isEmpty() ? QVariant() : QVariant(arguments)});
  }
  void pushNamedWith(const QString& route, const QVariant& argument) override { calls.append({"pushWith", route, argument}); }
  void pushNamedAboveFirst(const QString& route, const QVariantMap& arguments) override {
    calls.append({"aboveFirst", route, arguments.isEmpty() ? QVariant() : QVariant(arguments)});
  }
  void pushNamedAndRemoveAll(const QString& route, const QVariant& arguments) override {
    calls.append({"removeAll", route, arguments});
  }
  QStringList routes() const {
    QStringList out;
    for (const auto& c : calls) out.append(c.kind + " " + c.route);
    return out;
  }
  QList<NavCall> calls;
};

class FedLinkSource final : public AppLinkSource {
public:
  explicit FedLinkSource(std::optional<QUrl> initial = std::nullopt) : m_initial(std::move(initial)) {}
  // Hands out a copy, so asking again gives the same link.
  QCoro::Task<std::optional<QUrl>> initialLink() override { co_return std::optional<QUrl>(m_initial); }
  void listen() override { listening = true; }
  void send(const QString& link) { Q_EMIT linkReceived(QUrl(link)); }
  bool listening = false;

private:
  std::optional<QUrl> m_initial;
};

class LinkWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    AppLinkPorts ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    // The answer is read when the question comes, so a test that wants a yes sets it before
    // delivering the link.
    ports.confirm = [this](LinkConfirmation request) -> QCoro::Task<bool> {
      asked.append(request);
      co_return answer;
    };
    service().setPorts(std::move(ports));
  }
  void TearDown() override {
    AppNavigator::setKey(nullptr);
    TestWorld::TearDown();
  }
  static AppLinkService& service() { return AppLinkService::instance(); }
  void attachNavigator() { AppNavigator::setKey(&nav); }
  // Delivers `link` and lets what it started (frames, awaits) run.
  void deliver(const QString& link) {
    runTask(service().handleUri(QUrl(link)));
    settle();
  }
  void settle(int turns = 8) {
    for (int i = 0; i < turns; ++i) {
      // A step of zero leaves the clock where it is: awaits and posted events get their rounds,
      // but no interval runs out.
      clock.advance(Millis(0));
      QCoreApplication::processEvents();
    }
  }
  bool driveUntil(const std::function<bool()>& done, int limitMs = kDriveLimitMs, Millis step = Millis(5)) {
    // The leading colons reach the free function; without them the member would find its own name.
    return ::driveUntil(clock, done, limitMs, step);
  }

  RecordingAppNavigator nav;
  QStringList shown;
  QList<LinkConfirmation> asked;
  bool answer = false;
};
