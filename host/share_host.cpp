#include "share_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <cstdio>

namespace {
constexpr const char* kShareChannel = "com.halvix.halvix/share";
constexpr qint64 kMaxShareBytes = 10 * 1024 * 1024;
constexpr const char* kHandOffKey = "shareArguments";
const bool kShareLog = qEnvironmentVariableIsSet("HALVIX_DEBUG_LOG");

bool isSharedLink(const QUrl& url) {
  return url.scheme().compare(u"halvix", Qt::CaseInsensitive) == 0 && url.host().compare(u"shared", Qt::CaseInsensitive) == 0;
}

// The local file an argument names: a path, or a file: URL.
QString localPathOf(const QString& argument) {
  if (argument.startsWith(u"file:", Qt::CaseInsensitive)) {
    const QUrl url(argument);
    return url.isLocalFile() ? url.toLocalFile() : QString();
  }
  if (argument.contains(u"://")) return {};
  return argument;
}
}  // namespace

HostShare& HostShare::instance() {
  static HostShare* share = new HostShare;  // lives as long as the process
  return *share;
}

QString HostShare::shareFolder() {
  const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("halvix_share");
  if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return folder;
}

bool HostShare::hasShare(const QStringList& arguments) {
  for (const QString& a : arguments) {
    if (isSharedLink(QUrl(a))) return true;
    const QString path = localPathOf(a);
    if (!path.isEmpty() && QFileInfo(path).isFile()) return true;
  }
  return false;
}

QVariantMap HostShare::shareFromArguments(const QStringList& arguments, const QString& folder) {
  QVariantList items;
  const QMimeDatabase types;
  for (const QString& a : arguments) {
    const QUrl url(a);
    if (isSharedLink(url)) {
      const QString text = QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
      if (!text.trimmed().isEmpty()) items.append(QVariantMap{{"text", text}});
      continue;
    }
    const QString path = localPathOf(a);
    if (path.isEmpty()) continue;
    const QFileInfo source(path);
    // Only the user's own regular files: no links, nothing empty or too big.
    if (source.isSymLink() || !source.isFile() || source.size() < 1 || source.size() > kMaxShareBytes) {
      if (kShareLog && (source.exists() || source.isSymLink()))
        std::fprintf(stderr, "[Share] refused %s\n", qPrintable(source.fileName()));
      continue;
    }
    const QString suffix = source.completeSuffix();
    const QString target = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                 (suffix.isEmpty() ? QString() : u'.' + suffix));
    if (!QFile::copy(source.absoluteFilePath(), target)) continue;
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    items.append(QVariantMap{{"path", target},
                             {"name", source.fileName()},
                             {"mimeType", types.mimeTypeForFile(source).name()}});
  }
  if (items.isEmpty()) return {};
  if (kShareLog) std::fprintf(stderr, "[Share] %d items\n", int(items.size()));
  return {{"items", items}};
}

QString HostShare::handOffLine(const QStringList& arguments) {
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{kHandOffKey, QJsonArray::fromStringList(arguments)}}).toJson(QJsonDocument::Compact));
}

bool HostShare::isHandOffLine(const QString& line) { return line.startsWith(u'{') && line.contains(QLatin1String(kHandOffKey)); }

void HostShare::receive(const QString& line) {
  const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
  QStringList arguments;
  for (const QJsonValue& v : o.value(QLatin1String(kHandOffKey)).toArray())
    if (v.isString()) arguments.append(v.toString());
  const QVariantMap share = shareFromArguments(arguments, shareFolder());
  if (share.isEmpty()) return;
  m_queue.append(share);
  answerWaiting();
}

void HostShare::attach(Engine* engine) {
  engine->setNativeHandler(QString::fromLatin1(kShareChannel), [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method == u"getInitialShare") {
      // The launch's share is given once; later asks find nothing.
      result->success(m_initialAsked || m_initial.isEmpty() ? QVariant() : QVariant(m_initial));
      m_initialAsked = true;
    } else if (call.method == u"onShared") {
      m_waiting = std::move(result);
      answerWaiting();
    } else {
      result->notImplemented();
    }
  });
}

void HostShare::detach() {
  m_queue.clear();
  if (m_waiting) std::exchange(m_waiting, nullptr)->notImplemented();
}

void HostShare::answerWaiting() {
  if (!m_waiting || m_queue.isEmpty()) return;
  std::exchange(m_waiting, nullptr)->success(m_queue.takeFirst());
}
