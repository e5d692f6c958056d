#pragma once

// The one-to-one call console as the Messages screen places it, and the
// actions every call surface is given. The call screens replace this plain
// console; it shows the names and the actions it is given and nothing it
// does not know (no video until the calls engine brings frames).

#include "core/widgets/calls/call_video_renderer.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

struct CallActions {
  std::function<void()> minimize, endCall, addPeople;
};

// The one-to-one call console, given my camera's, the peer's and the shared
// screen's renderers (which stay the caller's): here the peer's name and the
// minimise, add-people and end buttons.
class HalvixCallConsole : public QWidget {
  Q_OBJECT
public:
  HalvixCallConsole(CallVideoRenderer* local, CallVideoRenderer* remote, CallVideoRenderer* screen, QString peerName,
                    std::optional<QString> peerAvatar, CallActions actions, QWidget* parent = nullptr);
  QString peerName() const { return m_name; }

private:
  QString m_name;
};
