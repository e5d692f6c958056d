#pragma once

// Which page serves each on-device task. Every task has one; voice
// detection has no page of its own and opens the audio scribe, and the three
// picture tasks share the object detection page in their own mode.

#include "core/local_ai/model_catalog.h"

enum class UseCasePageKind {
  chat,
  askImage,
  audioScribe,
  promptLab,
  agentSkills,
  stt,
  tts,
  faceDetection,
  objectDetection,
};

struct UseCaseRoute {
  UseCasePageKind page = UseCasePageKind::chat;
  // The mode the page opens in: objectDetection, segmentation or imageTo3d
  // for the object detection page, the task itself for the others.
  ModelTask mode = ModelTask::chat;
  bool operator==(const UseCaseRoute&) const = default;
};

UseCaseRoute useCaseRouteFor(ModelTask task);
