/*
 * Maps a task to a page and the mode it opens in, with no state.
 */
#include "core/local_ai/use_cases/use_case_route.h"

UseCaseRoute useCaseRouteFor(ModelTask task) {
  // Without a default label, a compiler that checks enum switches can point out a task that has no
  // case.
  switch (task) {
    case ModelTask::chat: return {UseCasePageKind::chat, task};
    case ModelTask::askImage: return {UseCasePageKind::askImage, task};
    case ModelTask::audioScribe: return {UseCasePageKind::audioScribe, task};
    case ModelTask::promptLab: return {UseCasePageKind::promptLab, task};
    case ModelTask::agentSkills: return {UseCasePageKind::agentSkills, task};
    case ModelTask::stt: return {UseCasePageKind::stt, task};
    case ModelTask::tts: return {UseCasePageKind::tts, task};
    case ModelTask::faceDetection: return {UseCasePageKind::faceDetection, task};
    case ModelTask::objectDetection:
    case ModelTask::segmentation:
    case ModelTask::imageTo3d: return {UseCasePageKind::objectDetection, task};
    // The mode changes along with the page, so the page is not told of voice detection.
    case ModelTask::voiceDetection: return {UseCasePageKind::audioScribe, ModelTask::audioScribe};
  }
  return {UseCasePageKind::chat, ModelTask::chat};
}
