#include "features/local_ai/use_cases/use_case_targets.h"

#include "features/local_ai/domain/use_case_def.h"
#include "features/local_ai/presentation/use_case_page.h"

namespace localai {
namespace {

QWidget* plainUseCasePage(ModelTask task) {
  for (const UseCaseDef& useCase : homeUseCases())
    if (useCase.task == task) return new UseCasePage(useCase);
  UseCaseDef bare;
  bare.task = task;
  return new UseCasePage(bare);
}

}  // namespace

QWidget* makeChatPage() { return plainUseCasePage(ModelTask::chat); }
QWidget* makeAskImagePage() { return plainUseCasePage(ModelTask::askImage); }
QWidget* makeAudioScribePage() { return plainUseCasePage(ModelTask::audioScribe); }
QWidget* makePromptLabPage() { return plainUseCasePage(ModelTask::promptLab); }
QWidget* makeSttPage() { return plainUseCasePage(ModelTask::stt); }
QWidget* makeTtsPage() { return plainUseCasePage(ModelTask::tts); }

}  // namespace localai
