#pragma once

// What the process keeps for the call screens: the window's call layers and how the shell opens the assistant.
// Listed in the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "features/calls/services/call_manager.h"

#include <QPointer>

class GlobalCallOverlay;
struct PipInstalled;
struct PipStoredCorner;

class CallsProcessState {
public:
  explicit CallsProcessState(AppRoot::Key);
  static CallsProcessState& instance();

  // The window's picture-in-picture layer, one per window.
  LazyState<PipInstalled> floatingPip;
  // How the window's renderers are made (tests install theirs).
  LazyState<CallVideoRenderers::Factory> videoRenderers;
  // Where the user last put the floating call on screen, for this run.
  LazyState<PipStoredCorner> pipPosition;
  // The window's call overlay layer, one per window.
  LazyState<QPointer<GlobalCallOverlay>> overlay;
  // The shell's way to open the assistant screen, set once at start.
  LazyState<CallManager::AssistantOpener> assistantOpener;
};
