/*
 * Draws and encodes a set of sample media in memory, serves it as fixed routes on the fake
 * backend, and builds chat messages that point at those routes. The start of the address is kept
 * in one shared string, which addChatMediaDemo fills and chatMediaDemoMessages reads, so the
 * routes have to be added first. Generators give the same bytes to the route and to the message,
 * which is how a message can state the size of what is served. The two videos depend on an
 * external tool; when one comes out empty, both its route and its message are left out.
 */
#include "demo_chat_media.h"

#include "demo_made_cache.h"

#include "demo_made_cache.h"

#include "core/runtime/child_process.h"
#include "support/fake_backend.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtMath>

#include <chrono>
#include <memory>

namespace {

// Holds the address under which the media is served, ending in a slash so that a file name can be
// appended directly. It is empty until addChatMediaDemo sets it, and a later call for another
// backend replaces it for messages built from then on.
QString& mediaBase() {
  static QString base;
  return base;
}

// Makes photo n as an 800 by 600 JPEG; those dimensions are repeated by hand in the album messages
// and must change together with them.
QByteArray makePhoto(int n) {
  static const QColor colors[] = {QColor(44, 110, 160), QColor(190, 120, 60), QColor(70, 150, 90),
                                  QColor(150, 70, 140), QColor(200, 170, 60)};
  QImage image(800, 600, QImage::Format_RGB32);
  image.fill(colors[n % 5]);
  // One to five white bars tell the photos apart (no fonts in a plain
  // core application).
  QPainter p(&image);
  // Photo n gets n + 1 bars. For n = 4 they start at 120, 240, 360, 480 and 600, and the last ends
  // at 660, inside the 800 pixel width; a sixth would still fit, a seventh would run off the edge.
  for (int bar = 0; bar <= n; ++bar) p.fillRect(120 + bar * 120, 200, 60, 200, Qt::white);
  // Drawing ends before the image is encoded, so the painter no longer holds it when it is saved.
  p.end();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return out;
}

// Returns a reference into a list built at the first call and not changed afterwards. The address
// of each photo therefore stays the same, which previewOf relies on for its key.
const QByteArray& demoPhoto(int n) {
  static const QList<QByteArray> photos = [] {
    QList<QByteArray> out;
    for (int i = 0; i < 5; ++i) out.append(makePhoto(i));
    return out;
  }();
  return photos[n % 5];
}

// The inline preview a sender's client puts in the attachment: a small JPEG
// as a data URI, shown before anything is downloaded.
QString makePreview(const QByteArray& jpeg) {
  // The picture is fitted into a 160 pixel square without distortion: 800 by 600 and 1200 by 900
  // both become 160 by 120.
  QImage image = QImage::fromData(jpeg).scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 60);
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(out.toBase64());
}

// Made once per picture (each lives as long as the demo): the conversation
// is read at every fetch.
QString previewOf(const QByteArray& jpeg) {
  // The key is the address of the byte array, not its content, which saves hashing a whole
  // picture. Callers must pass arrays that stay in place, such as those of demoPhoto and
  // demoSingle; a temporary's address could be used again and bring back another picture's
  // preview.
  static QHash<const QByteArray*, QString> made;
  const QByteArray* key = &jpeg;
  auto it = made.find(key);
  if (it == made.end()) it = made.insert(key, makePreview(jpeg));
  return *it;
}

// The single photo of the conversation: a window with a sunset, in bands.
QByteArray makeSingle() {
  // A new QImage of this size has undefined pixels, and no fill follows because the bands below
  // cover it completely.
  QImage image(1200, 900, QImage::Format_RGB32);
  QPainter p(&image);
  const QColor bands[] = {QColor(250, 200, 120), QColor(240, 150, 90), QColor(200, 90, 80), QColor(90, 60, 110)};
  // Four bands of 225 rows make exactly the 900 rows of the image. If the height or the number of
  // bands changes, the band height has to follow.
  for (int i = 0; i < 4; ++i) p.fillRect(0, i * 225, 1200, 225, bands[i]);
  p.fillRect(520, 300, 160, 160, QColor(255, 235, 170));
  // Painted last, this strip hides the lowest band from row 700 on and leaves its rows 675 to 699
  // visible.
  p.fillRect(0, 700, 1200, 200, QColor(40, 40, 60));
  p.end();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return out;
}

// Keeps one encoded copy, so the route, the stated size and the preview key all refer to the same
// array.
const QByteArray& demoSingle() {
  static const QByteArray bytes = makeSingle();
  return bytes;
}

// A one-page PDF with a line of text; the cross-reference offsets are counted.
QByteArray demoPdf() {
  // An object's number is its place in this list plus one, and references such as "2 0 R" use
  // those numbers. Inserting or reordering entries means renumbering the references, including the
  // /Root in the trailer.
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length 58 >>\nstream\nBT /F1 24 Tf 72 760 Td (Heating schedule, winter) Tj ET\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the first digit of its
    // number. The header is 9 bytes long, which makes the first offset 9.
    offsets.append(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list: five objects give a size of 6.
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // Each entry must be exactly 20 bytes, as readers find entries by multiplication. Offset 9 is
  // written as 0000000009, and the space before the line feed is part of the count.
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// Two seconds of a soft 440 Hz tone, 16-bit mono PCM at 16 kHz.
QByteArray demoVoiceClip() {
  // The rate, the two seconds and the two bytes per sample give 32000 samples and 64000 bytes. The
  // voice message states 2000 ms by hand, so a new length must be entered there too.
  const int rate = 16000;
  const int samples = rate * 2;
  QByteArray pcm(samples * 2, '\0');
  for (int i = 0; i < samples; ++i) {
    // A peak of 6000 stays well within the 16-bit range of 32767, so the conversion cannot
    // overflow.
    const qint16 v = qint16(6000 * qSin(2 * M_PI * 440 * i / rate));
    // WAV samples are little-endian; writing the low byte first by hand gives the same file on any
    // processor.
    pcm[2 * i] = char(v & 0xff);
    pcm[2 * i + 1] = char((v >> 8) & 0xff);
  }
  auto le32 = [](quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xff);
    return b;
  };
  auto le16 = [](quint16 v) {
    QByteArray b(2, '\0');
    b[0] = char(v & 0xff);
    b[1] = char((v >> 8) & 0xff);
    return b;
  };
  // The RIFF size counts everything after its own field: 4 bytes for WAVE, 24 for the format
  // chunk, 8 for the data chunk's header, then the samples, so 36 + 64000 = 64036. The format
  // fields say PCM, one channel, 16000 samples and 32000 bytes a second, 2 bytes per frame and 16
  // bits per sample.
  QByteArray wav = QByteArray("RIFF") + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
                   le32(rate * 2) + le16(2) + le16(16) + "data" + le32(quint32(pcm.size()));
  return wav + pcm;
}

// A short MP4 with picture and sound, encoded once by GStreamer's command
// line tool; empty when this computer has no such tool or encoders, and the
// demo then goes without its videos.
QByteArray demoVideo(const QString& name, int width, int height, int seconds, const char* pattern) {
  // Both videos share this folder, so their names must differ. It is static because the files have
  // to outlast a single call; it is removed when the program ends normally.
  static QTemporaryDir folder;
  if (!folder.isValid() || QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) return {};
  const QString path = folder.filePath(name);
  if (!QFile::exists(path)) {
    const QString frames = QString::number(seconds * 25);
    // The muxer is named first so that the picture and sound branches can each end in "mux." and
    // join it. Both sources stop after a counted number of buffers, which lets the tool finish by
    // itself: four seconds are 100 frames and 4 * 44100 / 1024 = 172 sound buffers, rounded down.
    const QStringList args = {
        QStringLiteral("-q"), QStringLiteral("mp4mux"), QStringLiteral("name=mux"), QStringLiteral("!"),
        QStringLiteral("filesink"), QStringLiteral("location=") + path,
        QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=") + frames, QStringLiteral("pattern=") + QLatin1String(pattern),
        QStringLiteral("!"), QStringLiteral("video/x-raw,width=%1,height=%2,framerate=25/1").arg(width).arg(height),
        QStringLiteral("!"), QStringLiteral("x264enc"), QStringLiteral("!"), QStringLiteral("h264parse"), QStringLiteral("!"),
        QStringLiteral("mux."),
        QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=%1").arg(seconds * 44100 / 1024),
        QStringLiteral("samplesperbuffer=1024"), QStringLiteral("volume=0.2"), QStringLiteral("!"),
        QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("avenc_aac"), QStringLiteral("!"),
        QStringLiteral("mux.")};
    // The recipe leaves out where this run writes it.
    QStringList recipeArgs = args;
    // The temporary folder has a new path in each run, so a recipe containing it would differ
    // every time even for identical video.
    recipeArgs.removeAll(QStringLiteral("location=") + path);
    // The name, the tool's stamp and the remaining arguments all enter the recipe, so a change of
    // size, length or pattern gives a different one.
    const QByteArray recipe = "chat video " + name.toUtf8() + '\n' +
                              DemoMadeCache::programStamp(QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"))) +
                              recipeArgs.join(u' ').toUtf8();
    const bool made = DemoMadeCache::filled(recipe, folder.path(), {name}, [&] {
      return ChildProcess::run(QStringList{QStringLiteral("gst-launch-1.0")} + args, std::chrono::seconds(60)).succeeded();
    });
    if (!made) {
      // A failed or timed-out run can leave part of a file behind, which the existence check above
      // would take for a finished video at a later call.
      QFile::remove(path);
      return {};
    }
  }
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The result is kept even when it is empty, so the tool is not tried again and the route and the
// message agree on whether the video exists. The four seconds reappear as 4000 ms in the message.
const QByteArray& demoHolidayVideo() {
  static const QByteArray bytes = demoVideo(QStringLiteral("holiday.mp4"), 640, 360, 4, "smpte");
  return bytes;
}

// The picture is square, unlike the holiday video, and its three seconds are stated as 3000 ms in
// the message.
const QByteArray& demoRoundNote() {
  static const QByteArray bytes = demoVideo(QStringLiteral("note.mp4"), 480, 480, 3, "ball");
  return bytes;
}

// Times before the demo's start, the same at every fetch, so that rows keep
// their places when the conversation is read again.
QString secondsAgo(int seconds) {
  // The reference time is fixed at the first call of this function; later calls only subtract from
  // it.
  static const QDateTime start = QDateTime::currentDateTimeUtc();
  return start.addSecs(-seconds).toString(Qt::ISODateWithMs);
}

// Builds a delivered and read message with an empty text, so the attachment is all it shows.
// secondsLater moves it towards the present: 12 minutes with 3 seconds later lies 717 seconds
// before the start.
QJsonObject mediaMessage(const QString& id, const QString& from, const QString& to, int minutes, QJsonObject attachment,
                         int secondsLater = 0) {
  return QJsonObject{{"id", id},         {"from", from},     {"to", to},          {"body", ""},
                     {"timestamp", secondsAgo(minutes * 60 - secondsLater)}, {"isDelivered", true}, {"isRead", true},
                     {"attachment", attachment}};
}

// The file part of a multipart upload and the type its part names.
QPair<QByteArray, QByteArray> uploadedFile(const RecordedRequest& request) {
  // The part is found by its form field name. Without it, or without the end of its headers or a
  // closing boundary, the result is a pair of empty arrays.
  const qsizetype name = request.body.indexOf("name=\"file\"");
  if (name < 0) return {};
  const qsizetype start = request.body.indexOf("\r\n\r\n", name);
  const QByteArray type = request.header("Content-Type");
  // The line break before a boundary belongs to the delimiter and not to the file, so it is
  // included in the search text and stays out of the kept bytes. Quotes around the header's
  // boundary value are dropped, since the body has none.
  const QByteArray boundary = "\r\n--" + type.mid(type.indexOf("boundary=") + 9).replace("\"", "");
  const qsizetype end = request.body.indexOf(boundary, start);
  if (start < 0 || end < 0) return {};
  QByteArray partType = "application/octet-stream";
  // Looks only at the header text between the field name and the blank line, so file content
  // cannot be mistaken for a type. The 13 skipped characters are the length of "content-type:".
  for (const QByteArray& line : request.body.mid(name, start - name).split('\n')) {
    if (line.trimmed().toLower().startsWith("content-type:")) partType = line.trimmed().mid(13).trimmed();
  }
  // Skips the four bytes of the blank line: with start at 200 and end at 1204, the file is the
  // 1000 bytes from 204 on.
  return {request.body.mid(start + 4, end - start - 4), partType};
}

}  // namespace

QString chatMediaDemoHosts(const FakeBackend& backend) {
  return QStringLiteral("127.0.0.1:%1").arg(backend.port());
}

void addChatMediaDemo(FakeBackend& backend) {
  // Set before anything else, because the upload handler below copies it and the messages are
  // built from it.
  mediaBase() = backend.baseUrl().toString() + QStringLiteral("/media/demo/");
  for (int n = 0; n < 5; ++n)
    backend.on("GET", QStringLiteral("/media/demo/album-%1.jpg").arg(n + 1), FakeReply::raw(200, demoPhoto(n), "image/jpeg"));
  backend.on("GET", "/media/demo/living-room.jpg", FakeReply::raw(200, demoSingle(), "image/jpeg"));
  backend.on("GET", "/media/demo/heating.pdf", FakeReply::raw(200, demoPdf(), "application/pdf"));
  backend.on("GET", "/media/demo/voice.wav", FakeReply::raw(200, demoVoiceClip(), "audio/wav"));
  // The first call here may run the encoder and wait for it, so adding the routes can take a
  // while.
  if (!demoHolidayVideo().isEmpty())
    backend.on("GET", "/media/demo/holiday.mp4", FakeReply::raw(200, demoHolidayVideo(), "video/mp4"));
  if (!demoRoundNote().isEmpty())
    backend.on("GET", "/media/demo/note.mp4", FakeReply::raw(200, demoRoundNote(), "video/mp4"));
  backend.on("GET", "/media/demo/setup.sh", FakeReply::raw(200, "#!/bin/sh\necho 'never run from a chat'\n", "text/x-sh"));

  // Shared by the upload and download handlers, which keep it alive after this function returns.
  auto uploads = std::make_shared<QHash<QString, QPair<QByteArray, QByteArray>>>();
  const auto keep = [uploads, base = mediaBase()](const RecordedRequest& request) {
    // Entries are not removed, so the count plus one gives a new id each time: upload-1, upload-2
    // and so on.
    const QString id = QStringLiteral("upload-%1").arg(uploads->size() + 1);
    uploads->insert(id, uploadedFile(request));
    return FakeReply::json(QJsonObject{{"url", base + QStringLiteral("uploads/") + id}});
  };
  backend.on("POST", "/DirectMessage/attachment", keep);
  backend.on("POST", "/GroupChat/*", keep);
  backend.on("GET", "/media/demo/uploads/*", [uploads](const RecordedRequest& request) {
    // The id is the last part of the path, matching the address the upload answered with; an
    // unknown id gets a 404.
    const auto it = uploads->constFind(request.path.section(u'/', -1));
    if (it == uploads->constEnd()) return FakeReply::raw(404);
    return FakeReply::raw(200, it->first, it->second);
  });
}

QJsonArray chatMediaDemoMessages(const QString& me, const QString& peer) {
  const QString base = mediaBase();
  // Without a base address there is nothing to link to, so the conversation simply has no media.
  if (base.isEmpty()) return {};
  QJsonArray out;
  for (int n = 0; n < 5; ++n) {
    // The five photos share an album id and lie one second apart, so photo 1 is the oldest and
    // their order by time is the album's order.
    out.append(mediaMessage(QStringLiteral("demo-media-album-%1").arg(n + 1), peer, me, 12,
                            {{"url", base + QStringLiteral("album-%1.jpg").arg(n + 1)},
                             {"fileName", QStringLiteral("album-%1.jpg").arg(n + 1)},
                             {"mimeType", "image/jpeg"},
                             {"kind", "image"},
                             {"width", 800},
                             {"height", 600},
                             {"sizeBytes", demoPhoto(n).size()},
                             {"thumbnailUrl", previewOf(demoPhoto(n))},
                             {"albumId", "demo-album-1"}},
                            n));
  }
  out.append(mediaMessage("demo-media-photo", peer, me, 11,
                          {{"url", base + "living-room.jpg"},
                           {"fileName", "Living room.jpg"},
                           {"mimeType", "image/jpeg"},
                           {"kind", "image"},
                           {"width", 1200},
                           {"height", 900},
                           {"sizeBytes", demoSingle().size()},
                           {"thumbnailUrl", previewOf(demoSingle())}}));
  out.append(mediaMessage("demo-media-pdf", me, peer, 10,
                          {{"url", base + "heating.pdf"},
                           {"fileName", "Heating schedule.pdf"},
                           {"mimeType", "application/pdf"},
                           {"sizeBytes", demoPdf().size()},
                           {"kind", "file"}}));
  out.append(mediaMessage("demo-media-voice", peer, me, 9,
                          {{"url", base + "voice.wav"},
                           {"fileName", "voice.wav"},
                           {"mimeType", "audio/wav"},
                           {"sizeBytes", demoVoiceClip().size()},
                           {"kind", "audio"},
                           {"durationMs", 2000},
                           {"type", "voice"}}));
  // Uses the same test as the route, so a message cannot point at a video that is not served.
  if (!demoHolidayVideo().isEmpty()) {
    out.append(mediaMessage("demo-media-video", peer, me, 8,
                            {{"url", base + "holiday.mp4"},
                             {"fileName", "Holiday.mp4"},
                             {"mimeType", "video/mp4"},
                             {"sizeBytes", demoHolidayVideo().size()},
                             {"kind", "video"},
                             {"durationMs", 4000}}));
  }
  if (!demoRoundNote().isEmpty()) {
    out.append(mediaMessage("demo-media-round-note", me, peer, 7,
                            {{"url", base + "note.mp4"},
                             {"fileName", "note.mp4"},
                             {"mimeType", "video/mp4"},
                             {"sizeBytes", demoRoundNote().size()},
                             {"kind", "video"},
                             {"durationMs", 3000},
                             {"type", "videoNote"}}));
  }
  out.append(mediaMessage("demo-media-script", peer, me, 6,
                          {{"url", base + "setup.sh"},
                           {"fileName", "setup.sh"},
                           {"mimeType", "text/x-sh"},
                           {"sizeBytes", 40},
                           {"kind", "file"}}));
  return out;
}
