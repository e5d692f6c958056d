// The tests' broker ends with the test that started it, even when that test
// is killed (as a time-out does).

#include "processes/helper_process.h"
#include "processes/process_table.h"
#include "support/mqtt_broker.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

// The part of the next test: a test that holds a broker until it is killed.
TEST(BrokerChild, DISABLED_HoldsABroker) {
  MqttBroker broker({});
  std::printf("broker: %s\n", qPrintable(broker.tcpUri()));
  std::fflush(stdout);
  QEventLoop loop;
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(TestBroker, EndsWhenItsTestIsKilled) {
  QTemporaryDir tmp;  // what the killed test cannot remove lands here
  ASSERT_TRUE(tmp.isValid());
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("TMPDIR", tmp.path());
  HelperProcess test(QStringLiteral("BrokerChild.DISABLED_HoldsABroker"), env);
  ASSERT_TRUE(test.waitForLine(QStringLiteral("broker: "))) << test.output().toStdString();
  const auto children = ProcessTable::livingChildren(test.pid());
  ASSERT_EQ(children.size(), 1) << ProcessTable::describe(children).toStdString();
  const qint64 broker = children.first().pid;
  ASSERT_EQ(children.first().name, u"mosquitto");

  ASSERT_EQ(::kill(static_cast<pid_t>(test.pid()), SIGKILL), 0);
  EXPECT_TRUE(ProcessTable::waitFor([&] { return !ProcessTable::isAlive(broker); }, 5s));
}

}  // namespace
