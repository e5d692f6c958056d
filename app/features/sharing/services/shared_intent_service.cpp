/*
 * Turns what the host hands over on the share channel into a checked payload and gives it to the
 * presenter, or keeps it pending while no presenter is set. A share comes in as a native call, as
 * the answer to listen's waiting call or as the answer to checkInitialShare, and each way runs
 * through sanitize and then deliver. File items count only inside the folder that shareRoot
 * settles once and remembers. Setting a presenter shows nothing by itself: flushBuffered has to
 * follow for a payload that is already pending.
 */
#include "features/sharing/services/shared_intent_service.h"

#include "core/config/app_paths.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "platform/method_channel.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Mode 0700 in Qt's terms: on Unix the Owner and the User flags both stand for the owner's bits
// when permissions are set.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                 QFileDevice::WriteUser | QFileDevice::ExeUser;
// The User flags are left out on purpose: they tell what the current user may do, so a properly
// private folder has them set.
constexpr QFileDevice::Permissions kOthersBits = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther | QFileDevice::ExeOther;

// A text cut to `units` UTF-16 units that never ends in half a pair.
QString cutText(const QString& text, qsizetype units) {
  if (text.size() <= units) return text;
  qsizetype keep = units;
  // With units 3 and a text of "ab" plus an emoji (4 units), index 2 holds the high half, so keep
  // drops to 2 and "ab" remains.
  if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep);
}

// A "mimeType" or "name": text, or absent. Anything else refuses the share.
QString optionalShareText(const QVariantMap& entry, const QString& key) {
  const QVariant v = entry.value(key);
  if (!v.isValid() || v.isNull()) return {};
  // The exception leaves sanitize, so items already accepted from the same share are lost with it.
  if (v.typeId() != QMetaType::QString) throw std::invalid_argument(("share entry " + key + " is not text").toStdString());
  return v.toString().trimmed();
}

bool folderIsPrivate(const QFileInfo& info) {
  // isDir follows links, so a link to a folder would pass without the second test.
  if (!info.isDir() || info.isSymLink()) return false;
#ifdef Q_OS_UNIX
  if (info.ownerId() != ::getuid()) return false;
#endif
  // One bit is enough to refuse: a folder with mode 0750 fails on the group's read and execute
  // bits.
  return (info.permissions() & kOthersBits) == 0;
}

}  // namespace

QList<SharedItem> SharedPayload::texts() const {
  QList<SharedItem> out;
  for (const SharedItem& i : items)
    if (i.isText()) out.append(i);
  return out;
}

QList<SharedItem> SharedPayload::files() const {
  QList<SharedItem> out;
  for (const SharedItem& i : items)
    if (i.isFile()) out.append(i);
  return out;
}

QString SharedPayload::combinedText() const {
  QStringList parts;
  for (const SharedItem& i : items)
    if (i.isText()) parts.append(*i.text);
  return parts.join(QLatin1Char('\n')).trimmed();
}

SharedIntentService& SharedIntentService::instance() { return AppRoot::current().get<SharedIntentService>(); }

// The flag is set before the work, so a second call neither replaces the handler nor starts a
// second listening loop.
void SharedIntentService::initialize() {
  if (m_initialized) return;
  m_initialized = true;
  MethodChannelRegistry::instance().setAppHandler(
      QString::fromLatin1(channelName), [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        try {
          // The host gets an empty success also for an unknown method or a share of which nothing
          // survived; only an exception becomes "bad_share".
          result->success(handleNative(call.method, call.arguments));
        } catch (const std::exception& e) {
          result->error(QStringLiteral("bad_share"), QString::fromUtf8(e.what()));
        }
      });
  // Runs before listening starts, and through shareRoot it also creates the share folder if that
  // is absent.
  sweepOldCopies();
  fireAndForget(listen(this), QStringLiteral("share.listen"));
}

QVariant SharedIntentService::handleNative(const QString& method, const QVariant& arguments) {
  if (method == u"onShared") {
    if (auto payload = sanitize(arguments)) deliver(std::move(*payload));
  }
  return {};
}

// Static with an explicit pointer, because the coroutine may still be waiting when the service is
// gone.
QCoro::Task<> SharedIntentService::listen(SharedIntentService* self) {
  // The host answers one waiting call per later share; without a native
  // side the first call fails and nothing is listened for.
  const MethodChannel channel(QString::fromLatin1(channelName));
  while (true) {
    QVariant answer;
    try {
      answer = co_await channel.invokeMethod(QStringLiteral("onShared"));
    } catch (const MissingPluginException&) {
      co_return;  // no native side on this platform: no shares arrive
    }
    // Compares the pointer without following it; only when this service is still the registered
    // one may self be used below.
    if (!AppRoot::currentOrNull() || AppRoot::current().find<SharedIntentService>() != self) co_return;
    try {
      // A malformed share is reported and the loop goes on to wait for the next one.
      if (auto payload = self->sanitize(answer)) self->deliver(std::move(*payload));
    } catch (const std::invalid_argument&) {
      AppErrors::reportCaught(QStringLiteral("share.on_shared"));
    }
  }
}

QCoro::Task<> SharedIntentService::checkInitialShare() {
  QVariant answer;
  try {
    answer = co_await MethodChannel(QString::fromLatin1(channelName)).invokeMethod(QStringLiteral("getInitialShare"));
  } catch (const MissingPluginException&) {
    co_return;  // no native side on this platform: nothing was shared
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("share.initial"));
    co_return;
  }
  std::optional<SharedPayload> payload;
  try {
    payload = sanitize(answer);
  } catch (const std::invalid_argument&) {
    AppErrors::reportCaught(QStringLiteral("share.initial"));
    co_return;
  }
  if (payload) deliver(std::move(*payload));
}

// Empties the slot before calling the presenter, which may call buffer again with the same
// payload. With the slot still full, buffer would take it for a replaced share, and a reset
// afterwards would drop what was just kept.
void SharedIntentService::flushBuffered() {
  if (!m_pending || !m_presenter) return;
  SharedPayload payload = std::move(*m_pending);
  m_pending.reset();
  m_presenter(std::move(payload));
}

// There is one slot and the newest share wins. If a.jpg and b.jpg are pending and the new share
// names b.jpg, only a.jpg is deleted.
void SharedIntentService::buffer(SharedPayload payload) {
  if (m_pending) {
    // The replaced share will never be shown: its copies go, unless the new
    // one names them too.
    QSet<QString> kept;
    for (const SharedItem& f : payload.files()) kept.insert(*f.path);
    SharedPayload dropped;
    for (const SharedItem& f : m_pending->files())
      if (!kept.contains(*f.path)) dropped.items.append(f);
    cleanUp(dropped);
  }
  m_pending = std::move(payload);
}

// Once a presenter is set nothing is kept here, so a presenter that cannot show the payload yet
// has to pass it to buffer itself.
void SharedIntentService::deliver(SharedPayload payload) {
  if (m_presenter)
    m_presenter(std::move(payload));
  else
    buffer(std::move(payload));
}

void SharedIntentService::cleanUp(const SharedPayload& payload) {
  for (const SharedItem& f : payload.files()) {
    QFileInfo info(*f.path);
    // exists() is false for a link whose target is gone, hence the second test; remove then
    // deletes the link, not what it points to.
    if (info.exists() || info.isSymLink()) (void)QFile::remove(*f.path);  // a copy that cannot go stays in the folder
  }
}

QString SharedIntentService::shareFolderPath() { return QDir(AppPaths::cacheDir()).filePath(QStringLiteral("halvix_share")); }

QString SharedIntentService::shareRoot() {
  // An empty result is remembered too, so a refused folder is reported once and file items stay
  // refused for the life of this service.
  if (m_shareRoot) return *m_shareRoot;
  const QString folder = shareFolderPath();
  QFileInfo info(folder);
  // A dangling link does not count as absent, so nothing is created through it.
  if (!info.exists() && !info.isSymLink()) {
    if (QDir().mkpath(folder)) (void)QFile::setPermissions(folder, kOwnerOnly);
    // Read again, since the first info describes the path before the folder was made; the check
    // below then judges what is really on disk. A folder that existed before with wider
    // permissions is refused, not repaired.
    info = QFileInfo(folder);
  }
  QString root;
  if (folderIsPrivate(info)) {
    root = info.canonicalFilePath();
  } else {
    AppErrors::report(QStringLiteral("share folder is not private"), QStringLiteral("share.root"));
  }
  m_shareRoot = root;
  return root;
}

// A wrong outer shape or an unusable entry is skipped quietly, while a "mimeType" or "name" of the
// wrong type throws.
std::optional<SharedPayload> SharedIntentService::sanitize(const QVariant& arguments) {
  if (arguments.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariant itemsValue = arguments.toMap().value(QStringLiteral("items"));
  if (itemsValue.typeId() != QMetaType::QVariantList) return std::nullopt;
  const QString root = shareRoot();
  // The closing slash keeps a sibling such as "halvix_share2" from matching. For an empty root the
  // prefix would be "/" and match every absolute path, which is why file entries are skipped when
  // root is empty.
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  SharedPayload payload;
  for (const QVariant& e : itemsValue.toList()) {
    // Counts accepted items, so skipped entries do not use up the limit.
    if (payload.items.size() >= maxItems) break;
    if (e.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap entry = e.toMap();
    const QVariant textValue = entry.value(QStringLiteral("text"));
    // Text wins when an entry has both text and path; blank text falls through to the path. The
    // trimming is only for this test, the item keeps its outer spaces.
    if (textValue.typeId() == QMetaType::QString && !textValue.toString().trimmed().isEmpty()) {
      SharedItem item;
      item.text = cutText(textValue.toString(), maxTextUnits);
      payload.items.append(item);
      continue;
    }
    const QVariant pathValue = entry.value(QStringLiteral("path"));
    if (pathValue.typeId() != QMetaType::QString || pathValue.toString().isEmpty() || root.isEmpty()) continue;
    const QFileInfo given(pathValue.toString());
    // Has to come before the path is resolved, because the canonical path no longer shows that a
    // link was given.
    if (given.isSymLink()) continue;
    // Resolved before the containment check, so no link in between leads out.
    const QString canonical = given.canonicalFilePath();
    // The canonical path is empty when the file does not exist.
    if (canonical.isEmpty() || !canonical.startsWith(prefix)) continue;
    const QFileInfo file(canonical);
    if (!file.isFile() || file.isSymLink()) continue;
    // Accepts 1 to 10485760 bytes, both ends included.
    if (file.size() < 1 || file.size() > maxFileBytes) continue;
    // Read only after the file has passed, so a bad name on a skipped entry does not refuse the
    // whole share.
    QString mime = optionalShareText(entry, QStringLiteral("mimeType"));
    QString name = optionalShareText(entry, QStringLiteral("name"));
    if (mime.isEmpty()) mime = QStringLiteral("application/octet-stream");
    if (name.isEmpty()) name = file.fileName();
    SharedItem item;
    item.path = canonical;
    item.mimeType = mime;
    item.name = name;
    payload.items.append(item);
  }
  if (payload.isEmpty()) return std::nullopt;
  return payload;
}

void SharedIntentService::sweepOldCopies() {
  const QString root = shareRoot();
  if (root.isEmpty()) return;
  const QDateTime cutoff = Clock::instance().nowUtc().addSecs(-sweepAgeSeconds);
  // Without the Subdirectories flag the sweep stays at the top level of the folder.
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    if (f.lastModified().toUTC() < cutoff) (void)QFile::remove(f.filePath());  // a copy that cannot go is tried next start
  }
}
