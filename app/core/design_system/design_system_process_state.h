#pragma once

// What the process keeps for the design system. Listed in the app root's services; each state is made on first use
// and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

#include <memory>

struct TextMeasures;
struct ButtonPictures;
struct GlassPictures;
class HalvixCursorRest;

class DesignSystemProcessState {
public:
  explicit DesignSystemProcessState(AppRoot::Key);
  static DesignSystemProcessState& instance();

  // Text measurements of the program's fonts.
  LazyState<std::unique_ptr<TextMeasures>> textMeasures;
  // Buttons at rest as drawn, shared by the buttons that look the same.
  LazyState<std::unique_ptr<ButtonPictures>> buttonPictures;
  // Glass backdrops and the panels' pictures cut from them.
  LazyState<std::unique_ptr<GlassPictures>> glassPictures;
  // The text cursor's rest after a while without input.
  LazyState<std::unique_ptr<HalvixCursorRest>> cursorRest;
};
