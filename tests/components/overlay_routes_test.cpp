/*
 * Opens dialogs from a page inside a Navigator and checks that each becomes a second route above
 * the home route, answers the coroutine awaiting it and then leaves the stack. The answer lands in
 * a shared outcome, which the test polls while events are processed.
 */
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/navigation/navigator.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QtTest/QTest>

#include <memory>

namespace {

struct RouteOutcome {
  bool done = false;
  // Empty before an answer and also after a dismissal, so done is needed to tell the two apart.
  std::optional<bool> answer;
};

// The coroutine frame shares ownership of the outcome, which therefore survives a failed assertion
// that leaves the test early.
QCoro::Task<> awaitAnswer(QCoro::Task<std::optional<bool>> task, std::shared_ptr<RouteOutcome> out) {
  out->answer = co_await std::move(task);
  out->done = true;
}

QCoro::Task<> ignoreRoute(QCoro::Task<QVariant> task) { (void)co_await std::move(task); }

}  // namespace

TEST(HalvixOverlayRoutes, DialogIsARouteOfTheCallersNavigator) {
  Navigator navigator;
  navigator.resize(900, 700);
  navigator.show();
  QPointer<QWidget> home;
  auto first = ignoreRoute(navigator.pushRoute(std::make_unique<Route>(RouteSettings{QStringLiteral("/home"), {}},
                                                                       [&](Route&) { return home = new QWidget; })));
  ASSERT_TRUE(home);

  struct Case {
    const char* press;  // a button, or nothing for the back action
    std::optional<bool> expected;
  } cases[] = {{"halvix-dialog-confirm", true}, {"halvix-dialog-cancel", false}, {nullptr, std::nullopt}};
  for (const auto& c : cases) {
    auto out = std::make_shared<RouteOutcome>();
    auto task = awaitAnswer(
        HalvixDialog::show<bool>(home, QStringLiteral("Remove?"), new QLabel(QStringLiteral("Kitchen")),
                                 QStringLiteral("Remove")),
        out);
    ASSERT_EQ(navigator.routes().size(), 2);
    EXPECT_EQ(navigator.currentRoute()->kind(), Route::Kind::dialog);
    if (c.press) {
      // The dialog on top; one that is still fading out may linger below it.
      auto* button = navigator.currentRoute()->page()->findChild<HalvixButton*>(QString::fromLatin1(c.press));
      ASSERT_NE(button, nullptr);
      QCoreApplication::processEvents();  // lays the panel out
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      // The navigator is a parameter, not a capture: parameters are copied into the coroutine
      // frame, whereas captures would die with the lambda.
      auto back = [](Navigator* nav) -> QCoro::Task<> { co_await nav->maybePop(); }(&navigator);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->done; }, 3000));
    EXPECT_EQ(out->answer, c.expected);
    EXPECT_EQ(navigator.routes().size(), 1);
  }
}
