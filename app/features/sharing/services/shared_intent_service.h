#pragma once

// Content shared into the app from the operating system over the share
// channel. It holds the presenter that shows a payload and one buffered
// payload for when nobody can show it yet. The desktop has no share target
// yet: without a native side the channel answers nothing.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct SharedPayload {
  QString text;
  QStringList files;

  bool isEmpty() const { return text.trimmed().isEmpty() && files.isEmpty(); }
};

class SharedIntentService {
  friend class AppRoot;
public:
  static constexpr const char* channelName = "com.halvix.halvix/share";

  static SharedIntentService& instance();

  // Once: installs the handler of the share channel.
  void initialize();
  void setPresenter(std::function<void(SharedPayload)> presenter) { m_presenter = std::move(presenter); }
  // Asks the channel for what was shared at launch and presents it (or
  // buffers it while no presenter is installed).
  QCoro::Task<> checkInitialShare();
  // Hands a buffered payload to the presenter, when both exist.
  void flushBuffered();
  void buffer(SharedPayload payload) { m_buffered = std::move(payload); }
  const std::optional<SharedPayload>& buffered() const { return m_buffered; }

private:
  SharedIntentService() = default;
  void present(SharedPayload payload);

  bool m_initialized = false;
  std::function<void(SharedPayload)> m_presenter;
  std::optional<SharedPayload> m_buffered;
};
