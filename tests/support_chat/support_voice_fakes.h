/*
 * Builds a silent clip in memory, lets a fake recorder write it to disk, and takes multipart
 * bodies apart again so a test can compare the uploaded bytes with the clip. The recorder keeps
 * the path from start() until a successful stop(), so stop() without a start gives no file.
 * Parsing is independent of the recorder and works on raw bytes.
 */
#pragma once

// A recorder that "records" a fixed clip into the file it is given, and a
// reader of the multipart bodies the voice turn sends.

#include "core/services/voice/voice_recorder_service.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

// A 16 kHz mono WAV holding `samples` silent samples.
inline QByteArray silentWav(int samples = 160) {
  // Bytes go out lowest first whatever the host's order: 16000 is 0x3E80 and becomes 80 3E 00 00.
  auto le32 = [](quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  auto le16 = [](quint16 v) {
    QByteArray b(2, '\0');
    b[0] = static_cast<char>(v & 0xFF);
    b[1] = static_cast<char>(v >> 8);
    return b;
  };
  // Two bytes a sample: 160 samples make 320 data bytes, a RIFF size of 356 and a clip of 364
  // bytes.
  const quint32 data = static_cast<quint32>(samples) * 2;
  return "RIFF" + le32(36 + data) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) + le32(16000) + le32(32000) +
         le16(2) + le16(16) + "data" + le32(data) + QByteArray(static_cast<int>(data), '\0');
}

class ClipRecorder final : public AudioRecorder {
public:
  bool allow = true;
  QByteArray clip = silentWav();
  QList<VoiceRecordingSettings> starts;

  QCoro::Task<bool> hasPermission() override { co_return allow; }
  QCoro::Task<> start(QString path, VoiceRecordingSettings settings) override {
    starts.append(settings);
    m_path = path;
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override {
    // An empty clip stands for a recording that produced nothing: no file is written and the
    // caller gets no path.
    if (!m_path || clip.isEmpty()) co_return std::nullopt;
    QFile f(*m_path);
    if (f.open(QIODevice::WriteOnly)) f.write(clip);
    const QString path = *m_path;
    m_path.reset();
    co_return path;
  }

private:
  std::optional<QString> m_path;
};

struct FormPart {
  QString name;
  QString fileName;
  QByteArray body;
};

// The parts of a multipart/form-data body, in order; empty when the
// content type names no boundary.
inline QList<FormPart> formParts(const QByteArray& contentType, const QByteArray& body) {
  const int at = contentType.indexOf("boundary=");
  if (at < 0) return {};
  const QByteArray boundary = "--" + contentType.mid(at + 9).trimmed();
  QList<FormPart> out;
  int from = body.indexOf(boundary);
  while (from >= 0) {
    from += boundary.size();
    if (body.mid(from, 2) == "--") break;
    from += 2;  // CRLF
    // The CRLF before a boundary belongs to the delimiter, so it is left out of the body. Stepping
    // on by 2 afterwards puts `from` on the boundary itself, where the loop expects it.
    const int next = body.indexOf("\r\n" + boundary, from);
    if (next < 0) break;
    const QByteArray part = body.mid(from, next - from);
    const int split = part.indexOf("\r\n\r\n");
    const QByteArray head = part.left(split);
    FormPart p;
    p.body = part.mid(split + 4);
    const int n = head.indexOf("name=\"");
    if (n >= 0) p.name = QString::fromUtf8(head.mid(n + 6, head.indexOf('"', n + 6) - n - 6));
    const int f = head.indexOf("filename=\"");
    if (f >= 0) p.fileName = QString::fromUtf8(head.mid(f + 10, head.indexOf('"', f + 10) - f - 10));
    out.append(p);
    from = next + 2;
  }
  return out;
}
