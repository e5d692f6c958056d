/*
 * Offers a bottom sheet with three attachment sources and turns the user's choice into a list of
 * composer attachments. Control runs from the sheet in pick to pickFrom, which waits for the media
 * picker and hands the path to readImage for pictures or readFile for other files. Both readers
 * report failure by throwing, and pickFrom turns that into a snack bar and an empty list. The
 * coroutines hold their widget through a QPointer, because it can be destroyed while they are
 * suspended.
 */
#include "features/ai_chat/presentation/widgets/ai_chat_attachment_picker.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "features/ai_chat/presentation/widgets/ai_chat_media_picker.h"
#include "l10n/keys/settings.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace {

QPushButton* sourceRow(const QString& key, const QString& glyph, const QString& label, const QColor& accent,
                       const QColor& text) {
  auto* row = new QPushButton(glyph + QStringLiteral("   ") + label);
  row->setObjectName(key);
  row->setCursor(Qt::PointingHandCursor);
  // The key doubles as object name and style selector, so the rule hits this button alone. HexArgb
  // keeps the alpha of the hover colour, which a plain name() would drop.
  row->setStyleSheet(QStringLiteral("#%3 { text-align: left; background: transparent; border: none; border-radius: 10px;"
                                    " padding: 12px 16px; color: %1; font-size: 15px; } #%3:hover { background: %2; }")
                         .arg(text.name(), accent.name(QColor::HexArgb), key));
  return row;
}

}  // namespace

// Judges by the text after the last dot, ignoring case: "Photo.PNG" is a picture, "a.png.zip" is
// not. A name without a dot is compared whole, so "png" counts too.
bool AiChatAttachmentPicker::looksLikeImage(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
  static const QStringList pictures = {QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                       QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"),
                                       QStringLiteral("heic")};
  return pictures.contains(ext);
}

ComposerAttachment AiChatAttachmentPicker::readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("the file cannot be opened");
  ComposerAttachment a;
  a.name = QFileInfo(path).fileName();
  // One byte past the limit is enough to know the file is too large.
  a.bytes = file.read(ComposerAttachmentPolicy::maxFileBytes + 1);
  // This is the full size on disk, so it exceeds the length of the bytes when the read above
  // stopped at its cap.
  a.sizeBytes = file.size();
  a.isImage = looksLikeImage(a.name);
  if (a.isImage) a.mimeType = ComposerAttachment::inferImageMime(a.bytes, a.name);
  return a;
}

ComposerAttachment AiChatAttachmentPicker::readImage(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) throw std::runtime_error("no picture there");
  // Past this size the picture is never decoded or read whole; readFile's capped read bounds the
  // memory used. The size is then set to the number of bytes actually read.
  if (info.size() > maxDecodedSourceBytes) {
    ComposerAttachment tooBig = readFile(path);
    tooBig.isImage = true;
    tooBig.sizeBytes = tooBig.bytes->size();
    return tooBig;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("the picture cannot be opened");
  QByteArray bytes = file.readAll();
  QBuffer source(&bytes);
  source.open(QIODevice::ReadOnly);
  // Qt's allocation limit stays as it is: a picture that would need more is not decoded.
  QImageReader reader(&source);
  // The format is kept so that a scaled picture is written back in the type it came in.
  const QByteArray format = reader.format();
  const QSize size = reader.size();
  // Only pictures wider than the limit are decoded. Narrower ones, and those whose reader reports
  // no size, keep their original bytes.
  if (size.isValid() && size.width() > maxImageWidth) {
    // The height shrinks in proportion: at twice the maximum width, a height of 1001 becomes 500.
    // Integer division would turn a height of 1 into 0, hence the floor of 1.
    reader.setScaledSize(QSize(maxImageWidth, qMax(1, size.height() * maxImageWidth / size.width())));
    const QImage scaled = reader.read();
    if (scaled.isNull()) throw std::runtime_error("the picture cannot be decoded");
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    // If Qt cannot write this format or the write fails, the original, unscaled bytes stay in
    // place.
    if (writer.canWrite() && writer.write(scaled)) bytes = written;
  }
  ComposerAttachment a;
  a.name = info.fileName();
  a.mimeType = ComposerAttachment::inferImageMime(bytes, a.name);
  a.bytes = bytes;
  a.sizeBytes = bytes.size();
  a.isImage = true;
  return a;
}

QCoro::Task<QList<ComposerAttachment>> AiChatAttachmentPicker::pick(QWidget* from) {
  QPointer<QWidget> context = from;
  if (!context) co_return QList<ComposerAttachment>();
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixColors c = hv(context);
  // The labels are fetched before the builder is made, so it captures its own copies of the
  // strings.
  const QString photo = t.text(tx::settingsAiChatAttachPhotoLibrary);
  const QString camera = t.text(tx::settingsAiChatAttachCamera);
  const QString file = t.text(tx::settingsAiChatAttachFile);
  const HalvixBottomSheet::ContentBuilder build = [=](const HalvixOverlayPresenter::Close& close) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("ai-attach-sheet"));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 4, 0, 8);
    rows->setSpacing(0);
    const struct {
      const char* key;
      const char* glyph;
      QString label;
      // These values travel through close to pickFrom and must match the source names it compares
      // against.
      const char* result;
    } entries[] = {{"ai-attach-photo", "🖼", photo, "gallery"},
                   {"ai-attach-camera", "📷", camera, "camera"},
                   {"ai-attach-file", "📎", file, "file"}};
    for (const auto& e : entries) {
      QPushButton* row = sourceRow(QString::fromLatin1(e.key), QString::fromUtf8(e.glyph), e.label, c.primarySoft, c.text);
      const QString result = QString::fromLatin1(e.result);
      QObject::connect(row, &QPushButton::clicked, panel, [close, result] { close(result); });
      rows->addWidget(row);
    }
    return panel;
  };
  const std::optional<QString> chosen = co_await HalvixBottomSheet::show<QString>(context, build, QString());
  // An empty result means nothing was chosen; the widget is checked again because it may have gone
  // while the sheet was open.
  if (!context || !chosen) co_return QList<ComposerAttachment>();
  co_return co_await pickFrom(context, *chosen);
}

// The source is taken by value so the coroutine owns its copy across suspension. An unknown source
// gives an empty list without a message.
QCoro::Task<QList<ComposerAttachment>> AiChatAttachmentPicker::pickFrom(QWidget* from, QString source) {
  QPointer<QWidget> context = from;
  QList<ComposerAttachment> out;
  if (!context) co_return out;
  const bool picture = source == u"gallery" || source == u"camera";
  if (!picture && source != u"file") co_return out;
  try {
    if (picture) {
      const auto where = source == u"camera" ? MediaPicker::ImageSource::camera : MediaPicker::ImageSource::gallery;
      const std::optional<QString> path = co_await MediaPicker::instance().pickImage(context, where);
      // No path means nothing was picked, which leaves the list empty and shows no error.
      if (path) out.append(readImage(*path));
    } else {
      const std::optional<QString> path = co_await MediaPicker::instance().pickFile(context);
      if (path) out.append(readFile(*path));
    }
  } catch (const std::exception&) {
    // The user hears of it in the snack bar; the list stays empty.
    out.clear();
    // The widget may have been destroyed during the wait, in which case the failure is dropped
    // silently.
    if (context) {
      const AppLocalizations& t = AppLocalizations::of(context);
      HalvixSnackbar::show(context, picture ? t.text(tx::settingsAiChatAttachAddImageError) : t.text(tx::settingsAiChatAttachAddFileError),
                           HalvixTone::alert);
    }
  }
  co_return out;
}
