#pragma once

// Where the attachment sheet's five sources find their files: the photo
// library (several images), the camera (one still), a video, an audio file
// or any file. The desktop picker is the file dialog; tests use a fake.

#include "features/messages/data/media_send_request.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

enum class AttachmentSource { gallery, camera, video, audio, file };

class AttachmentPicker {
public:
  virtual ~AttachmentPicker() = default;
  // The picked paths; empty when the user cancelled. Throws when the source failed.
  virtual QCoro::Task<QStringList> pick(AttachmentSource source) = 0;
};

// The file dialog over `parent`. This computer has no camera still source:
// the camera answers with a failure rather than an empty pick.
class FileDialogAttachmentPicker final : public AttachmentPicker {
public:
  explicit FileDialogAttachmentPicker(QWidget* parent) : m_parent(parent) {}
  QCoro::Task<QStringList> pick(AttachmentSource source) override;

private:
  QWidget* m_parent;
};

struct PickedAttachments {
  QList<MediaSendItem> items;
  bool mayAddMore = false;  // image picks may add more in the preview
};

// Items of a source's paths, named by their own file names.
QList<MediaSendItem> dmItemsFromPicks(AttachmentSource source, const QStringList& paths);
// A pick from `source`; nothing when cancelled, or when it failed (then
// `showMessage` tells the source's failure text).
QCoro::Task<std::optional<PickedAttachments>> dmPickAttachments(AttachmentPicker& picker, AttachmentSource source,
                                                                std::function<void(const QString&)> showMessage);
