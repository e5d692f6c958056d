#pragma once

// A video renderer of the call screens: it is initialised once, shows the
// stream it is given (or none), tells the size of its last frame and is
// disposed with its screen. The calls engine gives the real ones; the plain
// one here holds its stream and never shows a frame.

#include "core/services/calls/call_media_state.h"

#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

class CallVideoRenderer {
public:
  virtual ~CallVideoRenderer() = default;
  virtual QCoro::Task<> initialize() = 0;
  virtual bool isInitialized() const = 0;
  virtual const std::optional<CallMediaStream>& source() const = 0;
  // May throw; the source is then as it was.
  virtual void setSource(std::optional<CallMediaStream> stream) = 0;
  // Empty before the first frame.
  virtual QSize lastFrameSize() const = 0;
  virtual void dispose() = 0;
};

class PlainCallVideoRenderer : public CallVideoRenderer {
public:
  QCoro::Task<> initialize() override;
  bool isInitialized() const override { return m_initialized; }
  const std::optional<CallMediaStream>& source() const override { return m_source; }
  void setSource(std::optional<CallMediaStream> stream) override { m_source = std::move(stream); }
  QSize lastFrameSize() const override { return {}; }
  void dispose() override { m_source.reset(); }

private:
  bool m_initialized = false;
  std::optional<CallMediaStream> m_source;
};

// Renderers by participant user id.
using CallRendererMap = std::map<QString, std::unique_ptr<CallVideoRenderer>>;
