/*
 * Converts message attachments between loosely spelled maps and a typed record, and judges and
 * keys the media addresses they carry. fromMap() is the single reader: the other factories convert
 * or strip their input and end there. Writing goes through two parallel builders, one for variant
 * maps and one for JSON with a fixed key order, each able to leave out the local path. Kind names,
 * media types and file extensions all reduce to the same four kinds, with a plain file as the
 * fallback.
 */
#include "features/messages/data/chat_attachment.h"

#include "core/shared/utils/ordered_json.h"
#include "core/shared/utils/util.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/raw_uri.h"

#include <QMetaType>
#include <QStringList>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// Returns nothing when no key holds a value, which keeps an absent field apart from an empty text.
std::optional<QString> textOf(const QVariantMap& m, std::initializer_list<const char*> keys) {
  const QVariant v = DmRow::firstPresent(m, keys);
  if (!DmRow::isPresent(v)) return std::nullopt;
  return DmRow::text(v);
}

// Accepts integers, fractions and decimal text, since the same field may arrive in different
// forms. A value that does not fit is treated as absent and not wrapped or clamped.
std::optional<qint64> numberOf(const QVariantMap& m, std::initializer_list<const char*> keys) {
  const QVariant v = DmRow::firstPresent(m, keys);
  if (DmRow::isInteger(v)) {
    // An unsigned value above the signed maximum would turn negative in the conversion below.
    if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
      return std::nullopt;
    return v.toLongLong();
  }
  if (DmRow::isNumber(v)) {
    // Fractions are cut toward zero, so 12.9 becomes 12. The limit that follows lies just under
    // 2^63, and its negated comparison also catches NaN, for which every ordered comparison is
    // false.
    const double d = std::trunc(v.toDouble());
    // Beyond what a 64-bit integer holds (and NaN) is no number.
    if (!(std::fabs(d) < 9.2e18)) return std::nullopt;
    return qint64(d);
  }
  if (v.typeId() == QMetaType::QString) return DmRow::parseDecimal(v.toString());
  return std::nullopt;
}

// A number outside the int range gives nothing: 3000000000 is dropped instead of becoming
// negative.
std::optional<int> intOf(const QVariantMap& m, std::initializer_list<const char*> keys) {
  const auto v = numberOf(m, keys);
  if (!v || *v > std::numeric_limits<int>::max() || *v < std::numeric_limits<int>::min()) return std::nullopt;
  return int(*v);
}

// Only the test trims; the text itself is returned with its spaces.
std::optional<QString> notBlank(const std::optional<QString>& v) {
  if (!v || Util::trimUnicode(*v).isEmpty()) return std::nullopt;
  return v;
}

// Works on its own copy, so the caller's map is untouched. The spellings removed must cover the
// ones fromMap() reads for the local path.
QVariantMap withoutLocalPath(QVariantMap map) {
  map.remove(QStringLiteral("localPath"));
  map.remove(QStringLiteral("LocalPath"));
  return map;
}

// Covers the ASCII control range and DEL, including tabs and line breaks.
bool hasControlChar(const QString& text) {
  for (QChar c : text)
    if (c.unicode() <= 0x1F || c.unicode() == 0x7F) return true;
  return false;
}

// Key and value in the wire order.
OrderedJson orderedMap(const ChatAttachment& a, bool withLocalPath) {
  // Kept apart from toVariant() because QVariantMap sorts its keys. A field added to one builder
  // must be added to the other, under the same condition.
  OrderedJson json = OrderedJson::object();
  json["url"] = a.url.toStdString();
  json["fileName"] = a.fileName.toStdString();
  json["mimeType"] = a.mimeType.toStdString();
  json["sizeBytes"] = a.sizeBytes;
  json["kind"] = chatAttachmentKindName(a.kind).toStdString();
  // The original type text is written back when there is one, so a "voice" attachment keeps that
  // type beside the kind "audio". Without it, both fields carry the kind's name.
  json["type"] = (a.attachmentType && !a.attachmentType->isEmpty() ? *a.attachmentType : chatAttachmentKindName(a.kind))
                     .toStdString();
  if (a.width) json["width"] = *a.width;
  if (a.height) json["height"] = *a.height;
  if (a.durationMs) json["durationMs"] = *a.durationMs;
  if (withLocalPath && a.localPath) json["localPath"] = a.localPath->toStdString();
  if (a.thumbnailUrl && !a.thumbnailUrl->isEmpty()) json["thumbnailUrl"] = a.thumbnailUrl->toStdString();
  if (a.albumId && !a.albumId->isEmpty()) json["albumId"] = a.albumId->toStdString();
  return json;
}

// Writes the same fields under the same conditions as orderedMap(). An unknown width, height or
// duration is left out, while a stored 0 is written.
QVariantMap toVariant(const ChatAttachment& a, bool withLocalPath) {
  QVariantMap map{{"url", a.url},
                  {"fileName", a.fileName},
                  {"mimeType", a.mimeType},
                  {"sizeBytes", a.sizeBytes},
                  {"kind", chatAttachmentKindName(a.kind)},
                  {"type", a.attachmentType && !a.attachmentType->isEmpty() ? *a.attachmentType
                                                                             : chatAttachmentKindName(a.kind)}};
  if (a.width) map.insert("width", *a.width);
  if (a.height) map.insert("height", *a.height);
  if (a.durationMs) map.insert("durationMs", *a.durationMs);
  if (withLocalPath && a.localPath) map.insert("localPath", *a.localPath);
  if (a.thumbnailUrl && !a.thumbnailUrl->isEmpty()) map.insert("thumbnailUrl", *a.thumbnailUrl);
  if (a.albumId && !a.albumId->isEmpty()) map.insert("albumId", *a.albumId);
  return map;
}

}  // namespace

QString chatAttachmentKindName(ChatAttachmentKind kind) {
  // Having no default case lets compilers warn when a new kind is not handled; the return after
  // the switch covers everything else.
  switch (kind) {
    case ChatAttachmentKind::image:
      return QStringLiteral("image");
    case ChatAttachmentKind::video:
      return QStringLiteral("video");
    case ChatAttachmentKind::audio:
      return QStringLiteral("audio");
    case ChatAttachmentKind::file:
      break;
  }
  return QStringLiteral("file");
}

// Ignores case and reads back the names chatAttachmentKindName() writes, plus the "videonote" and
// "voice" types. Unknown text becomes a plain file.
ChatAttachmentKind chatAttachmentKindFromString(const QString& text) {
  const QString t = text.toLower();
  if (t == QLatin1String("image")) return ChatAttachmentKind::image;
  if (t == QLatin1String("video") || t == QLatin1String("videonote")) return ChatAttachmentKind::video;
  if (t == QLatin1String("audio") || t == QLatin1String("voice")) return ChatAttachmentKind::audio;
  return ChatAttachmentKind::file;
}

// The media type decides when it names an image, video or audio; otherwise the extension does. So
// "application/octet-stream" with "clip.MP4" is a video.
ChatAttachmentKind inferChatAttachmentKind(const QString& fileName, const std::optional<QString>& mimeType) {
  const QString mime = mimeType.value_or(QString()).toLower();
  if (mime.startsWith(QLatin1String("image/"))) return ChatAttachmentKind::image;
  if (mime.startsWith(QLatin1String("video/"))) return ChatAttachmentKind::video;
  if (mime.startsWith(QLatin1String("audio/"))) return ChatAttachmentKind::audio;
  const QString name = fileName.toLower();
  const qsizetype dot = name.lastIndexOf(u'.');
  // A name without a dot has an empty extension, which is in none of the lists and so ends as a
  // plain file.
  const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
  static const QStringList images{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif", "svg"};
  static const QStringList videos{"mp4", "mov", "m4v", "avi", "mkv", "webm", "3gp", "wmv"};
  static const QStringList audios{"mp3", "m4a", "aac", "wav", "ogg", "flac", "opus", "wma"};
  if (images.contains(ext)) return ChatAttachmentKind::image;
  if (videos.contains(ext)) return ChatAttachmentKind::video;
  if (audios.contains(ext)) return ChatAttachmentKind::audio;
  return ChatAttachmentKind::file;
}

std::optional<ChatAttachment> ChatAttachment::fromMap(const QVariantMap& m) {
  ChatAttachment a;
  a.url = textOf(m, {"url", "Url", "fileUrl", "FileUrl"}).value_or(QString());
  a.fileName = textOf(m, {"fileName", "FileName", "name", "Name"}).value_or(QString());
  a.mimeType = textOf(m, {"mimeType", "MimeType", "contentType", "ContentType"}).value_or(QString());
  // A blank path is turned into an absent one here, or it would count as a source in the test
  // below.
  a.localPath = notBlank(textOf(m, {"localPath", "LocalPath"}));
  // An attachment needs an address or a local path; with neither there is nothing to show, and the
  // entry is rejected.
  if (Util::trimUnicode(a.url).isEmpty() && !a.localPath) return std::nullopt;

  // Must be set before isVideoNote() is asked below, because that reads this field.
  a.attachmentType = textOf(m, {"type", "Type"});
  // An empty type is treated as missing, so it cannot stop the kind from being inferred from the
  // name.
  if (a.attachmentType && a.attachmentType->isEmpty()) a.attachmentType.reset();
  const QString kindText = textOf(m, {"kind", "Kind"}).value_or(QString());
  // A video note wins over a stated kind: "file" with the type "videoNote" becomes a video. Next
  // come the kind text, then the type, and last the guess from media type and name.
  if (a.isVideoNote()) a.kind = ChatAttachmentKind::video;
  else if (!kindText.isEmpty()) a.kind = chatAttachmentKindFromString(kindText);
  else if (a.attachmentType) a.kind = chatAttachmentKindFromString(*a.attachmentType);
  else a.kind = inferChatAttachmentKind(a.fileName, a.mimeType);

  a.thumbnailUrl = notBlank(textOf(m, {"thumbnailUrl", "ThumbnailUrl"}));
  a.albumId = notBlank(textOf(m, {"albumId", "AlbumId"}));
  // A missing or unreadable size becomes 0, which readableSize() shows as empty text.
  a.sizeBytes = numberOf(m, {"sizeBytes", "SizeBytes", "size", "Size"}).value_or(0);
  a.width = intOf(m, {"width", "Width"});
  a.height = intOf(m, {"height", "Height"});
  a.durationMs = numberOf(m, {"durationMs", "DurationMs"});
  return a;
}

std::optional<ChatAttachment> ChatAttachment::fromMap(const QJsonObject& map) { return fromMap(map.toVariantMap()); }

// Strips the path before parsing, so a sender's path is not taken for a file on this computer. A
// map that holds only a local path therefore gives nothing.
std::optional<ChatAttachment> ChatAttachment::fromWire(const QVariantMap& map) { return fromMap(withoutLocalPath(map)); }

std::optional<ChatAttachment> ChatAttachment::fromWire(const QJsonObject& map) {
  return fromWire(map.toVariantMap());
}

QVariantMap ChatAttachment::toMap() const { return toVariant(*this, true); }

// Leaves out the local path, which has meaning only on this computer.
QVariantMap ChatAttachment::toWireMap() const { return toVariant(*this, false); }

QString ChatAttachment::toWireJson() const { return QString::fromUtf8(OrderedJsonIo::toBytes(orderedMap(*this, false))); }

// Clearing wins over a new path. Without either argument the old path stays, and a blank new path
// clears it too.
ChatAttachment ChatAttachment::copyWith(std::optional<QString> newLocalPath, bool clearLocalPath) const {
  ChatAttachment copy = *this;
  if (clearLocalPath) copy.localPath.reset();
  else if (newLocalPath) copy.localPath = notBlank(newLocalPath);
  return copy;
}

bool ChatAttachment::hasRemote() const { return !Util::trimUnicode(url).isEmpty(); }

// Compares without case, since the type text is stored as it was received.
bool ChatAttachment::isVideoNote() const {
  return attachmentType.value_or(QString()).toLower() == QLatin1String("videonote");
}

// Divides by 1024 per step and shows one decimal below 100, except for plain bytes: 512 gives "512
// B", 1536 gives "1.5 KB" and 153600 gives "150 KB".
QString ChatAttachment::readableSize() const {
  if (sizeBytes < 1) return {};
  static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
  double value = double(sizeBytes);
  int unit = 0;
  // The bound of 4 keeps the index within the five unit names, so larger sizes stay in TB.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  const QString number = value >= 100 || unit == 0 ? QString::number(value, 'f', 0) : QString::number(value, 'f', 1);
  return number + u' ' + QLatin1String(units[unit]);
}

bool isSafeMediaUrl(const std::optional<QString>& url) {
  if (!url) return false;
  const QString text = Util::trimUnicode(*url);
  // Runs before the inline image branch, so control characters are refused there as well.
  if (text.isEmpty() || hasControlChar(text)) return false;
  // Inline images are accepted by prefix alone; other "data:" content goes on to the scheme test
  // and is refused.
  if (text.toLower().startsWith(QLatin1String("data:image/"))) return true;
  const auto uri = RawUri::split(text);
  if (!uri) return false;
  const QString scheme = uri->scheme.toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !uri->host.isEmpty();
}

// Returns the trimmed text, which is the form that was judged.
std::optional<QString> safeMediaUrlOrNull(const std::optional<QString>& url) {
  if (!isSafeMediaUrl(url)) return std::nullopt;
  return Util::trimUnicode(*url);
}

QString stableMediaKey(const QString& url) {
  const QString text = Util::trimUnicode(url);
  if (text.isEmpty()) return {};
  // Inline data is its own identity, so the whole text is the key.
  if (text.toLower().startsWith(QLatin1String("data:"))) return text;
  const auto uri = RawUri::split(text);
  // Text that cannot be split or has no scheme is used as it stands, only trimmed.
  if (!uri || uri->scheme.isEmpty()) return text;
  const QString scheme = uri->scheme.toLower();
  QString key = scheme + u':';
  if (uri->hasAuthority) {
    key += QLatin1String("//");
    if (!uri->userInfo.isEmpty()) key += uri->userInfo + u'@';
    // Only the scheme and host are lowercased; user info and path keep their case because it can
    // matter there.
    key += uri->host.toLower();
    // A port that merely repeats the scheme's default is left out, while 443 on plain http is
    // kept.
    const bool defaultPort = (scheme == QLatin1String("http") && uri->port == QLatin1String("80")) ||
                             (scheme == QLatin1String("https") && uri->port == QLatin1String("443"));
    if (!uri->port.isEmpty() && !defaultPort) key += u':' + uri->port;
  }
  return key + uri->path;
}
