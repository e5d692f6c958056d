// Every task opens its page: each card of the home grid, and the three tasks
// the grid has no card for.

#include "vision_pages_world.h"

#include "core/local_ai/use_cases/use_case_route.h"
#include "core/shared/navigation/navigator.h"
#include "features/local_ai/presentation/local_ai_home_page.h"
#include "features/local_ai/use_cases/object_detection/object_detection_page.h"
#include "features/local_ai/use_cases/use_case_router.h"

#include <QMouseEvent>

using namespace localai;

namespace {

// Goes from the home page to the use cases, by click or by openUseCase(), and checks which page
// comes up. A navigator holds the home page as its first route; openedPage() drives the clock
// until another route has settled on top and backHome() pops it, so the two are used in turns. The
// plain table test checks the mapping from task to route without widgets.
class RouterTest : public VisionPagesWorld {
protected:
  void SetUp() override {
    VisionPagesWorld::SetUp();
    navigator = std::make_unique<Navigator>();
    navigator->resize(1000, 760);
    navigator->show();
    home = new LocalAiHomePage;
    auto route = std::make_unique<Route>(RouteSettings{"home", {}}, [this](Route&) -> QWidget* { return home; });
    // The navigator and route are parameters, not captures: parameters live in the coroutine's
    // frame, while captures would die with this temporary lambda once the push suspends. SetUp
    // does not wait for the push to finish, but drives the clock until the home route is current.
    fireAndForget([](Navigator* n, std::unique_ptr<Route> r) -> QCoro::Task<> { (void)co_await n->pushRoute(std::move(r)); }(
                      navigator.get(), std::move(route)),
                  "test.home");
    ASSERT_TRUE(driveUntil(clock, [&] { return navigator->currentName() == "home"; }));
  }
  void TearDown() override {
    // The pages go first, while the gallery and the helper process that the base class takes down
    // are still there.
    navigator.reset();
    VisionPagesWorld::TearDown();
  }
  // The page on top once it is in, and back to the home page.
  QWidget* openedPage() {
    QWidget* page = nullptr;
    const bool opened = driveUntil(clock, [&] {
      const Route* top = navigator->currentRoute();
      // A page still moving in does not count, so a caller can pop it without hitting a running
      // transition.
      if (!top || top->settings().name == "home" || navigator->isAnimating()) return false;
      page = top->page();
      return page != nullptr;
    });
    return opened ? page : nullptr;
  }
  void backHome() {
    navigator->pop();
    // Waiting for the animation too lets the next click reach a home page at rest.
    ASSERT_TRUE(driveUntil(clock, [&] { return navigator->currentName() == "home" && !navigator->isAnimating(); }));
  }
  std::unique_ptr<Navigator> navigator;
  LocalAiHomePage* home = nullptr;
};

TEST(UseCaseRoute, EveryTaskHasItsPage) {
  const struct {
    ModelTask task;
    UseCaseRoute route;
  } table[] = {
      {ModelTask::chat, {UseCasePageKind::chat, ModelTask::chat}},
      {ModelTask::askImage, {UseCasePageKind::askImage, ModelTask::askImage}},
      {ModelTask::audioScribe, {UseCasePageKind::audioScribe, ModelTask::audioScribe}},
      {ModelTask::promptLab, {UseCasePageKind::promptLab, ModelTask::promptLab}},
      {ModelTask::agentSkills, {UseCasePageKind::agentSkills, ModelTask::agentSkills}},
      {ModelTask::stt, {UseCasePageKind::stt, ModelTask::stt}},
      {ModelTask::tts, {UseCasePageKind::tts, ModelTask::tts}},
      {ModelTask::faceDetection, {UseCasePageKind::faceDetection, ModelTask::faceDetection}},
      {ModelTask::objectDetection, {UseCasePageKind::objectDetection, ModelTask::objectDetection}},
      {ModelTask::segmentation, {UseCasePageKind::objectDetection, ModelTask::segmentation}},
      {ModelTask::imageTo3d, {UseCasePageKind::objectDetection, ModelTask::imageTo3d}},
      {ModelTask::voiceDetection, {UseCasePageKind::audioScribe, ModelTask::audioScribe}},
  };
  // Segmentation and image-to-3D share the object page and differ in the task they carry, while
  // voiceDetection turns into audioScribe in both fields.
  for (const auto& row : table) EXPECT_EQ(useCaseRouteFor(row.task), row.route) << int(row.task);
}

TEST_F(RouterTest, EachCardOfTheHomeGridOpensItsPage) {
  const QStringList expected = {"local-ai-use-case-chat",        "local-ai-use-case-askImage",
                                "local-ai-use-case-audioScribe", "local-ai-use-case-promptLab",
                                "local-ai-use-case-agentSkills", "local-ai-use-case-stt",
                                "local-ai-use-case-tts",         "face-detection-page",
                                "object-detection-page"};
  const QList<UseCaseDef>& cards = homeUseCases();
  // The names are matched to the cards by index, so a card added or moved needs the same change in
  // the list; the assert also keeps expected[i] in range.
  ASSERT_EQ(cards.size(), expected.size());
  for (int i = 0; i < cards.size(); ++i) {
    auto* card = home->findChild<QWidget*>("use-case-card-" + nameOf(cards[i].task));
    ASSERT_TRUE(card) << i;
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QWidget* page = openedPage();
    ASSERT_TRUE(page) << expected[i].toStdString();
    EXPECT_EQ(page->objectName(), expected[i]);
    // The cast gives null for the other pages, so the mode is checked on the object page alone.
    if (auto* objects = qobject_cast<ObjectDetectionPage*>(page)) {
      EXPECT_EQ(objects->task(), ModelTask::objectDetection);
    }
    backHome();
  }
}

TEST_F(RouterTest, TheTasksWithoutACardOpenTheirPagesInTheirMode) {
  for (ModelTask task : {ModelTask::segmentation, ModelTask::imageTo3d}) {
    UseCaseDef def;
    def.task = task;
    openUseCase(home, def);
    // Null means either that no page settled in time or that it has another type.
    auto* page = qobject_cast<ObjectDetectionPage*>(openedPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->task(), task);
    backHome();
  }
  UseCaseDef voice;
  voice.task = ModelTask::voiceDetection;
  openUseCase(home, voice);
  QWidget* page = openedPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->objectName(), QString("local-ai-use-case-audioScribe"));
}

}  // namespace
