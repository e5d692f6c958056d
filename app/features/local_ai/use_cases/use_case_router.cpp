/*
 * Turns a task into a page and pushes it. The task's route gives a page kind, the switch pairs
 * that kind with a route name and a maker, and openUseCase wraps the maker in a route for the
 * navigator found from the calling widget. No page is built until the route calls its maker.
 */
#include "features/local_ai/use_cases/use_case_router.h"

#include "core/local_ai/use_cases/use_case_route.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "features/local_ai/use_cases/agent_skills/agent_skills_page.h"
#include "features/local_ai/use_cases/face_detection/face_detection_page.h"
#include "features/local_ai/use_cases/object_detection/object_detection_page.h"
#include "features/local_ai/use_cases/use_case_targets.h"

#include <memory>

namespace localai {

UseCaseDestination useCaseDestination(ModelTask task) {
  const UseCaseRoute route = useCaseRouteFor(task);
  switch (route.page) {
    case UseCasePageKind::chat: return {QStringLiteral("ChatPage"), makeChatPage};
    case UseCasePageKind::askImage: return {QStringLiteral("AskImagePage"), makeAskImagePage};
    case UseCasePageKind::audioScribe: return {QStringLiteral("AudioScribePage"), makeAudioScribePage};
    case UseCasePageKind::promptLab: return {QStringLiteral("PromptLabPage"), makePromptLabPage};
    case UseCasePageKind::agentSkills: return {QStringLiteral("AgentSkillsPage"), [] { return new AgentSkillsPage; }};
    case UseCasePageKind::stt: return {QStringLiteral("SttPage"), makeSttPage};
    case UseCasePageKind::tts: return {QStringLiteral("TtsPage"), makeTtsPage};
    case UseCasePageKind::faceDetection:
      return {QStringLiteral("FaceDetectionPage"), [] { return new FaceDetectionPage; }};
    case UseCasePageKind::objectDetection: {
      // Copied out so that the maker holds the mode by value, since it runs after this function
      // has returned. The mode also ends the route name, so two modes of this one page class get
      // different names.
      const ModelTask mode = route.mode;
      return {QStringLiteral("ObjectDetectionPage/") + ModelTaskKey::of(mode),
              [mode] { return new ObjectDetectionPage(mode); }};
    }
  }
  // Each case above returns, so this is reached only by a page value that matches no case.
  return {QStringLiteral("ChatPage"), makeChatPage};
}

void openUseCase(QWidget* from, const UseCaseDef& useCase) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) return;
  UseCaseDestination destination = useCaseDestination(useCase.task);
  auto route = std::make_unique<Route>(RouteSettings{destination.routeName, {}},
                                       [make = destination.make](Route&) -> QWidget* { return make(); });
  // The navigator and the route are passed as parameters, which live in the coroutine's own frame;
  // captures would be gone with the temporary lambda once the push suspends.
  fireAndForget(
      [](Navigator* nav, std::unique_ptr<Route> r) -> QCoro::Task<> { (void)co_await nav->pushRoute(std::move(r)); }(
          navigator, std::move(route)),
      QStringLiteral("localAi.openUseCase"));
}

}  // namespace localai
