/*
 * Marks the renderer initialised in a coroutine that finishes without suspending.
 */
#include "core/widgets/calls/call_video_renderer.h"

QCoro::Task<> PlainCallVideoRenderer::initialize() {
  m_initialized = true;
  co_return;
}
