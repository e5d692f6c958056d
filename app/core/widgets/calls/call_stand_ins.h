#pragma once

// The call screens' parts as the Messages screen places them: the
// one-to-one console and the group view. The call screens replace these
// plain ones; they show the names and the actions they are given and
// nothing they do not know (no video until the calls engine brings frames).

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

// The group call view, given my camera's renderer, each participant's camera
// and screen renderers and how to name and picture a participant: here one
// line per participant's name.
class GroupCallView : public QWidget {
  Q_OBJECT
public:
  using NameOf = std::function<QString(const QString& userId)>;
  using PictureOf = std::function<std::optional<QString>(const QString& userId)>;
  GroupCallView(CallVideoRenderer* local, const CallRendererMap& cameras, const CallRendererMap& screens, NameOf name,
                PictureOf picture, CallActions actions, QWidget* parent = nullptr);
};
