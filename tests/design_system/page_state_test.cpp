// A page's data place: one of loading, error, empty and content shows at a
// time, a retry runs once per press even when it puts the view back to
// loading, and the parts keep the page's names.

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_page_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class PageState : public ::testing::Test {
protected:
  void SetUp() override {
    HalvixThemeHost::instance().reset();
    HalvixThemeHost::instance().setApplyToApplication(false);
    content = new QLabel(QStringLiteral("rows"));
    view = std::make_unique<HalvixPageState>(QStringLiteral("things"), content);
    view->resize(320, 240);
    view->show();
  }
  void TearDown() override {
    view.reset();
    HalvixThemeHost::instance().reset();
  }

  bool shows(const char* name) const {
    auto* part = view->findChild<QWidget*>(QString::fromLatin1(name));
    return part && part->isVisibleTo(view.get());
  }

  QPointer<QLabel> content;
  std::unique_ptr<HalvixPageState> view;
};

TEST_F(PageState, EachStateShowsOnlyItsOwnParts) {
  struct Case {
    const char* step;
    std::function<void(HalvixPageState&)> apply;
    HalvixPageState::State state;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"first", [](HalvixPageState&) {}, HalvixPageState::State::loading, {"things-loading"}},
      {"error", [](HalvixPageState& v) { v.showError(QStringLiteral("No answer"), QStringLiteral("Retry"), [] {}); },
       HalvixPageState::State::error, {"things-error", "things-error-text", "things-retry"}},
      {"empty", [](HalvixPageState& v) { v.showEmpty(QStringLiteral("Nothing yet")); }, HalvixPageState::State::empty,
       {"things-empty"}},
      {"content", [](HalvixPageState& v) { v.showContent(); }, HalvixPageState::State::content, {}},
      {"loading again", [](HalvixPageState& v) { v.showLoading(); }, HalvixPageState::State::loading, {"things-loading"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    c.apply(*view);
    EXPECT_EQ(view->state(), c.state);
    for (const std::string part : {"things-loading", "things-error", "things-error-text", "things-retry", "things-empty"})
      EXPECT_EQ(shows(part.c_str()), std::find(c.shown.begin(), c.shown.end(), part) != c.shown.end()) << part;
    EXPECT_EQ(content->isVisibleTo(view.get()), c.state == HalvixPageState::State::content);
  }
}

TEST_F(PageState, RetryRunsOncePerPressAndMayLeaveTheErrorItself) {
  int tries = 0;
  view->showError(QStringLiteral("No answer"), QStringLiteral("Retry"), [&] {
    ++tries;
    // What a page does on a retry: back to the spinner, which drops this error.
    view->showLoading();
  });
  EXPECT_EQ(view->errorText(), QStringLiteral("No answer"));
  auto* retry = view->findChild<HalvixButton*>(QStringLiteral("things-retry"));
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->isVisibleTo(view.get()));
  EXPECT_EQ(retry->label(), QStringLiteral("Retry"));
  retry->activate();
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(view->state(), HalvixPageState::State::loading);
  EXPECT_TRUE(view->errorText().isEmpty());

  // An error the user cannot act on has no button.
  view->showError(QStringLiteral("Not allowed"));
  EXPECT_FALSE(retry->isVisibleTo(view.get()));
  retry->activate();
  EXPECT_EQ(tries, 1);
}

TEST_F(PageState, AnEmptyViewOrContentGivenLaterReplacesTheOneBefore) {
  auto* first = new HalvixEmptyState(QStringLiteral("No things"));
  view->showEmpty(first);
  EXPECT_EQ(first->objectName(), QStringLiteral("things-empty"));
  EXPECT_TRUE(first->isVisibleTo(view.get()));
  QPointer<QWidget> firstGone(first);
  view->showEmpty(QStringLiteral("Nothing yet"));
  auto* line = view->findChild<QLabel*>(QStringLiteral("things-empty"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), QStringLiteral("Nothing yet"));
  EXPECT_TRUE(line->isVisibleTo(view.get()));

  view->showContent();
  auto* next = new QLabel(QStringLiteral("new rows"));
  QPointer<QLabel> old(content);
  view->setContent(next);
  EXPECT_EQ(view->content(), next);
  EXPECT_TRUE(next->isVisibleTo(view.get()));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  EXPECT_TRUE(firstGone.isNull());
}

TEST_F(PageState, ACaptionSaysWhatLoadsAndATitledFailureRetriesFromItsOwnButton) {
  EXPECT_FALSE(shows("things-loading-text")) << "no caption until the page gives one";
  view->setLoadingCaption(QStringLiteral("Loading things…"));
  auto* caption = view->findChild<QLabel*>(QStringLiteral("things-loading-text"));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), QStringLiteral("Loading things…"));
  EXPECT_TRUE(shows("things-loading"));
  EXPECT_TRUE(shows("things-loading-text"));

  int tries = 0;
  HalvixPageState::Failure failure{QStringLiteral("Could not load"), QStringLiteral("No answer"), QIcon(),
                                   QStringLiteral("Try again"), [&] {
                                     ++tries;
                                     // A retry that fails again at once replaces the view it was pressed in,
                                     // here with one the page knows by its own name.
                                     view->showError(HalvixPageState::Failure{QStringLiteral("Could not load"),
                                                                              QStringLiteral("Still no answer"), QIcon(),
                                                                              QString(), {}, QStringLiteral("things-failed")});
                                   }};
  view->showError(failure);
  EXPECT_EQ(view->state(), HalvixPageState::State::error);
  EXPECT_EQ(view->errorText(), QStringLiteral("No answer"));
  EXPECT_FALSE(shows("things-loading-text"));
  auto* text = view->findChild<QLabel*>(QStringLiteral("things-error-text"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isVisibleTo(view.get()));
  auto* retry = view->findChild<HalvixButton*>(QStringLiteral("things-retry"));
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->label(), QStringLiteral("Try again"));
  retry->activate();
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(view->errorText(), QStringLiteral("Still no answer"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(shows("things-retry")) << "a failure without a retry has no button";
  EXPECT_TRUE(shows("things-failed"));
  EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("things-error")));

  // The plain error and the content come back over it.
  view->showError(QStringLiteral("Not allowed"));
  EXPECT_EQ(view->errorText(), QStringLiteral("Not allowed"));
  view->showContent();
  EXPECT_FALSE(shows("things-error"));
  EXPECT_TRUE(view->errorText().isEmpty());
}

TEST_F(PageState, SizedToTheShownStateAShortEmptyLeavesNoRoomForTheLongListBehindIt) {
  // A long list, as tall as a few screens.
  content->setText(QStringLiteral("row\n").repeated(150).trimmed());
  const int tall = content->sizeHint().height();
  ASSERT_GT(tall, 1000);
  view->showContent();
  view->setSizedToShown(true);
  EXPECT_GE(view->sizeHint().height(), tall);
  EXPECT_GE(view->minimumSizeHint().height(), content->minimumSizeHint().height());

  view->showEmpty(QStringLiteral("Nothing yet"));
  EXPECT_LT(view->sizeHint().height(), 200);
  EXPECT_LT(view->minimumSizeHint().height(), 200);
  view->showLoading();
  EXPECT_LT(view->sizeHint().height(), 200);

  // Without it the frame keeps room for its largest state.
  view->setSizedToShown(false);
  EXPECT_GE(view->sizeHint().height(), tall);
}

}  // namespace
