#pragma once

// The sheets and pickers the group call's controls open over its view: the
// people in the call with the confirmation before one is removed, the audio
// routes, the stickers, the screen to share, a person's cameras and the
// assistant's seat. Each gives the controls their hide timer back when it
// closes; nothing happens when the view went meanwhile.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class GroupCallView;
struct GroupTileSpec;

class GroupCallSheets {
public:
  explicit GroupCallSheets(GroupCallView& view) : m_view(view) {}
  GroupCallSheets(const GroupCallSheets&) = delete;
  GroupCallSheets& operator=(const GroupCallSheets&) = delete;

  QCoro::Task<> openRoster();
  QCoro::Task<> confirmRemove(QString id, QString name);
  QCoro::Task<> openAudioSheet();
  QCoro::Task<> onScreenShareTap();
  QCoro::Task<> openStickerPicker(std::optional<QString> toUserId);
  QCoro::Task<> onAssistantTap();
  QCoro::Task<> openCameraViewer(GroupTileSpec tile);

private:
  GroupCallView& m_view;
};
