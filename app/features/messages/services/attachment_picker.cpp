/*
 * Turns a choice of source into attachments ready to send. dmPickAttachments() awaits the picker,
 * translates a failure into a message for the user, and passes the paths to dmItemsFromPicks(),
 * which gives each item its kind. A cancelled pick travels through as an empty list and ends as
 * nullopt without a message.
 */
#include "features/messages/services/attachment_picker.h"

#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/msg.h"

#include <QFileDialog>

#include <exception>
#include <stdexcept>

// The static QFileDialog calls block until the dialog closes, so the task never suspends while one
// is open.
QCoro::Task<QStringList> FileDialogAttachmentPicker::pick(AttachmentSource source) {
  switch (source) {
    case AttachmentSource::gallery:
      co_return QFileDialog::getOpenFileNames(m_parent, {}, {}, QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)"));
    case AttachmentSource::camera:
      // Thrown inside a coroutine, this is kept in the task and reaches the caller at its
      // co_await.
      throw std::runtime_error("No camera available");
    case AttachmentSource::video: {
      const QString path = QFileDialog::getOpenFileName(m_parent, {}, {}, QStringLiteral("Videos (*.mp4 *.mov *.mkv *.webm *.avi)"));
      // A cancelled dialog returns an empty path, which must become an empty list and not a list
      // holding one empty string.
      co_return path.isEmpty() ? QStringList() : QStringList{path};
    }
    case AttachmentSource::audio: {
      const QString path = QFileDialog::getOpenFileName(m_parent, {}, {}, QStringLiteral("Audio (*.mp3 *.m4a *.aac *.wav *.ogg *.opus *.flac)"));
      co_return path.isEmpty() ? QStringList() : QStringList{path};
    }
    case AttachmentSource::file: {
      const QString path = QFileDialog::getOpenFileName(m_parent);
      co_return path.isEmpty() ? QStringList() : QStringList{path};
    }
  }
  co_return QStringList();
}

// Empty paths are skipped before the one-file rule counts: for video, the paths "", "a.mp4",
// "b.mp4" give a single item for "a.mp4".
QList<MediaSendItem> dmItemsFromPicks(AttachmentSource source, const QStringList& paths) {
  QList<MediaSendItem> items;
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    // The kind given here is provisional; the switch below sets the final one, from the source or,
    // for any file, from its name.
    MediaSendItem item = MediaSendItem::fromPath(path, ChatAttachmentKind::file);
    switch (source) {
      case AttachmentSource::gallery:
      case AttachmentSource::camera: item.kind = ChatAttachmentKind::image; break;
      case AttachmentSource::video: item.kind = ChatAttachmentKind::video; break;
      case AttachmentSource::audio: item.kind = ChatAttachmentKind::audio; break;
      case AttachmentSource::file: item.kind = inferChatAttachmentKind(item.displayName); break;
    }
    items.append(item);
    // Every source but the library gives one file.
    if (source != AttachmentSource::gallery) break;
  }
  return items;
}

QCoro::Task<std::optional<PickedAttachments>> dmPickAttachments(AttachmentPicker& picker, AttachmentSource source,
                                                                std::function<void(const QString&)> showMessage) {
  QStringList paths;
  QString error;
  try {
    paths = co_await picker.pick(source);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!error.isEmpty()) {
    const AppLocalizations& t = AppLocalizationScope::instance().current();
    QString text;
    switch (source) {
      case AttachmentSource::gallery:
      case AttachmentSource::camera: text = t.text(tx::msgPickImageFailed, error); break;
      case AttachmentSource::video: text = t.text(tx::msgPickVideoFailed, error); break;
      case AttachmentSource::audio: text = t.text(tx::msgPickAudioFailed, error); break;
      case AttachmentSource::file: text = t.text(tx::msgPickFileFailed, error); break;
    }
    // The message is shown before the task completes, so the caller need not tell a failure from a
    // cancelled pick.
    if (showMessage) showMessage(text);
    co_return std::nullopt;
  }
  PickedAttachments picked;
  picked.items = dmItemsFromPicks(source, paths);
  if (picked.items.isEmpty()) co_return std::nullopt;
  picked.mayAddMore = source == AttachmentSource::gallery || source == AttachmentSource::camera;
  co_return picked;
}
