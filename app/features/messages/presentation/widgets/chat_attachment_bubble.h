#pragma once

// The body of a message bubble that carries one attachment: an image tile,
// a video tile, the audio player or a file tile, with the sender's upload
// state over it. It follows the shared download state of the attachment's
// address, checks once per bound address for a copy already on this
// computer and for the auto-download rule, and lets the user download,
// cancel and open. It never writes the message: a found or finished copy is
// told to `onLocalPath`, and the owner records it.

#include "features/messages/data/attachment_download_manager.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/presentation/widgets/media_action_menu.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QToolButton;
class AttachmentUploadCircle;
class RoundVideoNotePlayer;

class ChatAttachmentBubble : public QWidget {
public:
  struct Options {
    bool isMine = false;
    bool isUploading = false;
    bool uploadFailed = false;
    std::optional<double> uploadProgress;  // 0..1; absent until the upload reports some
    std::function<void()> onRetryUpload;
    std::function<void()> onCancelUpload;
    std::function<void(const QString&)> onLocalPath;
    std::optional<ChatMediaActions> mediaActions;
  };

  enum class ImageSource { placeholder, localFile, networkThumbnail, inlineThumbnail };
  enum class FileMark { open, progress, retry, download };

  static constexpr int tileWidth = 220;

  ChatAttachmentBubble(ChatAttachment attachment, Options options, QWidget* parent = nullptr);
  ~ChatAttachmentBubble() override;

  // A new attachment of the same message. The binding to its address stays
  // when the stable media key is the same, so a re-signed address neither
  // rebinds nor checks for auto-download again.
  void setAttachment(ChatAttachment attachment);
  const ChatAttachment& attachment() const { return m_attachment; }
  // The same message's new upload state and callbacks. Only a change of the
  // upload flags or of the side builds the presentation again; a playing
  // clip or note goes on through everything else.
  void setOptions(Options options);

  // The standard icon name of a file by its lower-cased name's ending.
  static QString iconNameForFile(const QString& fileName);
  // Physical pixels at which local images are decoded inline.
  static int inlineDecodeCacheWidth(qreal devicePixelRatio);

  bool isBound() const { return !m_state.isNull(); }
  bool autoChecked() const { return m_autoChecked; }
  AttachmentDownloadState downloadState() const;
  // The attachment's own copy when it exists, else a finished download's.
  std::optional<QString> localPath() const;
  bool hasUsableLocalCopy() const { return localPath().has_value(); }

  ImageSource imageSource() const;
  // The file tile's second line; empty when it shows none.
  QString fileStatusText() const;
  FileMark fileMark() const;
  // The attachment's presentation dimmed under the upload state.
  double contentOpacity() const;

  // What a tap on each tile does; taps while uploading do nothing.
  void tapImage();
  void tapVideoPlay();
  void tapDownload();
  void tapFile();

  // Used by the tiles when they paint.
  const Options& options() const { return m_options; }
  const QImage& inlineImage() const;
  QString sizeText() const { return m_attachment.readableSize(); }

protected:
  void changeEvent(QEvent* event) override;

private:
  enum class Presentation { none, image, video, audio, file, videoNote };
  Presentation presentationFor(const ChatAttachment& attachment) const;
  void build();
  void refresh();
  void bindDownloadState();
  void followDownloadState(const QString& url);
  void unbindDownloadState();
  void onDownloadStateChanged();
  QCoro::Task<> maybeResumeOrAutoDownload();
  void startDownload(bool unasked = false);
  void cancelDownload();
  void openFullscreenImage();
  void openVideo();
  // What the round note's player is given, and who it is: a new identity
  // gives a fresh player.
  struct NoteInputs;
  QString noteIdentity() const;
  void refreshNote();
  void saveVideoNoteFile(const QString& path);
  void applyTexts();

  ChatAttachment m_attachment;
  Options m_options;
  QPointer<ValueNotifier<AttachmentDownloadState>> m_state;
  QString m_boundUrl;  // the address whose state it shows, downloads and cancels
  QMetaObject::Connection m_stateConnection;
  bool m_autoChecked = false;
  int m_binding = 0;  // a check that finds another binding on its return stops

  Presentation m_presentation = Presentation::none;
  QWidget* m_content = nullptr;
  QWidget* m_overlay = nullptr;
  AttachmentUploadCircle* m_uploadCircle = nullptr;
  QToolButton* m_retry = nullptr;
  QGraphicsOpacityEffect* m_dim = nullptr;
  QString m_noteIdentity;

  // Decoded once per path or thumbnail text, not on every paint.
  mutable QString m_localImagePath;
  mutable QImage m_localImage;
  mutable std::optional<QString> m_thumbText;
  mutable QImage m_thumbImage;
};
