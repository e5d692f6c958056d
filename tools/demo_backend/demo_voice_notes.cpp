#include "demo_voice_notes.h"

#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace {

QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// The file part of a multipart form body (the part that names a file), or
// the whole body when it is not a form.
QByteArray uploadedFile(const QByteArray& body, const QByteArray& contentType) {
  const int at = contentType.indexOf("boundary=");
  if (at < 0) return body;
  QByteArray boundary = contentType.mid(at + 9);
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
  const QByteArray delimiter = "--" + boundary;
  const int named = body.indexOf("filename=");
  if (named < 0) return body;
  const int start = body.indexOf("\r\n\r\n", named);
  if (start < 0) return body;
  const int end = body.indexOf("\r\n" + delimiter, start + 4);
  return body.mid(start + 4, end < 0 ? -1 : end - start - 4);
}

}  // namespace

void addVoiceNoteDemo(FakeBackend& backend, FakeHub& hub, const QString& me) {
  auto count = std::make_shared<int>(0);
  auto files = std::make_shared<QHash<QString, QByteArray>>();
  FakeBackend* server = &backend;
  backend.on(QStringLiteral("POST"), QStringLiteral("/DirectMessage/attachment"), [server, count, files](const RecordedRequest& request) {
    const QString path = QStringLiteral("/demo-media/%1").arg(++*count);
    files->insert(path, uploadedFile(request.body, request.header("Content-Type")));
    return FakeReply::json(QJsonObject{{"url", server->url(path).toString()}});
  });
  backend.on(QStringLiteral("GET"), QStringLiteral("/demo-media/*"), [files](const RecordedRequest& request) {
    if (!files->contains(request.path)) return FakeReply::raw(404);
    return FakeReply::raw(200, files->value(request.path), QByteArrayLiteral("application/octet-stream"));
  });
  FakeHub* echoes = &hub;
  hub.onInvoke(QStringLiteral("SendVoice"), [echoes, count, me](const QJsonArray& args) {
    QJsonObject echo{{"id", QStringLiteral("demo-voice-%1").arg(++*count)},
                     {"from", me},
                     {"to", args.at(0).toString()},
                     {"audio", args.at(1).toString()},
                     {"timestamp", nowIso()}};
    if (!args.at(2).toString().isEmpty()) echo.insert("reply", QJsonObject{{"id", args.at(2).toString()}});
    echoes->sendEvent(QStringLiteral("DirectMessageSent"), QJsonArray{echo});
    return HubAnswer::ok();
  });
  hub.onInvoke(QStringLiteral("SendAttachment"), [echoes, count, me](const QJsonArray& args) {
    const QJsonObject attachment = QJsonDocument::fromJson(args.at(1).toString().toUtf8()).object();
    QJsonObject echo{{"id", QStringLiteral("demo-attachment-%1").arg(++*count)},
                     {"from", me},
                     {"to", args.at(0).toString()},
                     {"body", args.at(2).toString()},
                     {"attachment", attachment},
                     {"timestamp", nowIso()}};
    echoes->sendEvent(QStringLiteral("DirectMessageSent"), QJsonArray{echo});
    return HubAnswer::ok();
  });
}
