// The main of every test binary: a Qt application on the offscreen platform,
// and a fresh app root for every test, taken down when the test ends.

#include "support/test_app.h"

#include "core/runtime/memory_return.h"
#include "core/runtime/service_owner.h"
#include "shell/navigation/shell_design_ports.h"
#include "shell/startup/feature_ports.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

#include <memory>

namespace {
class FreshRootPerTest final : public ::testing::EmptyTestEventListener {
public:
  // GoogleTest has picked this shard's tests by now. A test that runs one
  // test of this binary again as a child names that test: the child must run
  // it whatever shard the parent is.
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    qunsetenv("GTEST_TOTAL_SHARDS");
    qunsetenv("GTEST_SHARD_INDEX");
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    m_root = std::make_unique<AppRoot>();
    // The components behave as in the app: routes, texts and the way back come from the shell.
    ShellDesignPorts::install();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    // What the test's teardown posted runs under its own root: a navigator
    // that went hands its waiting pushers their empty results so, and they
    // end here rather than in the next test or never.
    QCoreApplication::sendPostedEvents();
    m_root.reset();
    // Widgets and replies the test let go of are deleted before the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

private:
  std::unique_ptr<AppRoot> m_root;
};
}  // namespace

int main(int argc, char** argv) {
  // The program's own allocator, before the toolkit starts its threads.
  MemoryReturn::setUpAllocator();
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  FeaturePorts::provide();
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRootPerTest);
  return RUN_ALL_TESTS();
}
