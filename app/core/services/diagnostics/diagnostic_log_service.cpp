/*
 * Turns log calls and captured errors into JSON records and moves each one along a chain of
 * destinations: crash reporter, backend, buffer file. log() tries the network first and buffers
 * what was not accepted, while bufferNow() writes the file first and lets flush() send from there.
 * flush() and buffer() share the file and its in-memory counters, and m_flushing keeps trims out
 * of the file while a flush is waiting on the network. init() has to run before anything can be
 * buffered, because m_file stays empty until then. Coroutines watch m_alive across each wait that
 * is followed by use of members, since the service can be destroyed in between.
 */
#include "core/services/diagnostics/diagnostic_log_service.h"

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/observability/app_errors.h"
#include "core/observability/crash_reporter.h"
#include "core/observability/redact_sensitive.h"
#include "core/runtime/async.h"
#include "core/runtime/atomic_files.h"
#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "core/runtime/value_notifier.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/observability/coverage_heartbeat.h"
#include "platform/platform_name.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>

namespace {
constexpr const char* kDiagBufferName = "offline_logs.jsonl";
constexpr const char* kDiagSendingName = "offline_logs.sending.jsonl";


// The limit counts QChar units, not bytes or visible characters.
QString diagCap(const QString& text, int limit) { return text.size() > limit ? text.left(limit) : text; }

// An unknown or empty level becomes "error", so a mistyped level is raised rather than hidden.
QString diagSentryLevel(const QString& level) {
  const QString l = level.toLower();
  if (l == u"fatal") return QStringLiteral("fatal");
  if (l == u"warn" || l == u"warning") return QStringLiteral("warning");
  if (l == u"info") return QStringLiteral("info");
  return QStringLiteral("error");
}

// Keys that start with an underscore are notes the log keeps for itself, such as "_sentryHandled".
// They live in the buffer file but are left out of what is sent.
QJsonObject diagWithoutPrivateKeys(const QJsonObject& record) {
  QJsonObject out;
  for (auto it = record.begin(); it != record.end(); ++it) {
    if (!it.key().startsWith(QLatin1Char('_'))) out.insert(it.key(), it.value());
  }
  return out;
}

// Compact JSON escapes line breaks inside strings, so a record with a multi-line stack trace still
// takes exactly one line of the file.
QByteArray diagRecordLine(const QJsonObject& record) {
  return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

// Each byte gives two zero-padded hex digits, so a value of 10 is written "0a" and 6 bytes give 12
// characters.
QString diagRandomHex(int bytes) {
  QString out;
  for (int i = 0; i < bytes; ++i) {
    out += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
  }
  return out;
}

// Binding to the ValueNotifier base reads the plain mode value through that interface.
ConnMode diagMode() {
  const ValueNotifier<ConnMode>& mode = ConnectivityController::instance();
  return mode.value();
}

// False in localOnly as well as offline, so it is not the opposite of diagKnownOffline(): in
// localOnly both return false.
bool diagIsOnline() { return diagMode() == ConnMode::online; }

// Records are held back only when the app knows it is offline; an unknown or
// local-only mode still tries the backend and buffers what it refuses.
bool diagKnownOffline() { return diagMode() == ConnMode::offline; }

// "\r\n" stands first in the pattern so that it counts as one break. Blank lines are dropped, so
// the result can hold fewer lines than m_lines counts.
QList<QByteArray> diagSplitLines(const QByteArray& bytes) {
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
  QList<QByteArray> out;
  for (const QString& line : QString::fromUtf8(bytes).split(lineBreak))
    if (!line.trimmed().isEmpty()) out << line.toUtf8();
  return out;
}

// A missing file reads as empty, which is the normal state before the first append.
QByteArray diagReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// QSaveFile writes to a temporary file and renames it on commit, so after a failure the old
// content is still in place.
bool diagWriteWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

}  // namespace

DiagnosticLogService& DiagnosticLogService::instance() { return AppRoot::current().get<DiagnosticLogService>(); }

DiagnosticLogService::DiagnosticLogService() = default;
DiagnosticLogService::~DiagnosticLogService() = default;

// Made on first use and then kept, so the records of one run share it. It is the start time in
// milliseconds, a dash and 12 hex digits.
QString DiagnosticLogService::sessionId() {
  if (m_sessionId.isEmpty()) {
    m_sessionId = QString::number(Clock::instance().nowMsSinceEpoch()) + QLatin1Char('-') + diagRandomHex(6);
  }
  return m_sessionId;
}

QString DiagnosticLogService::sendingFilePath() const {
  if (m_file.isEmpty()) return {};
  return QFileInfo(m_file).dir().filePath(QString::fromLatin1(kDiagSendingName));
}

// The flag is set before the first wait, so a second call made while the first is suspended
// returns at once.
QCoro::Task<> DiagnosticLogService::init() {
  if (m_initialized) co_return;
  m_initialized = true;
  try {
    sessionId();
    m_appVersion = appVersionWithBuild();
    const auto alive = m_alive.watch();
    co_await refreshUserId();
    if (!alive) co_return;
    const QDir support(AppPaths::supportDir());
    if (support.mkpath(QStringLiteral("diagnostics"))) {
      // From here on buffer() and flush() do something; both give up while m_file is empty.
      m_file = QDir(support.filePath(QStringLiteral("diagnostics"))).filePath(QString::fromLatin1(kDiagBufferName));
      AtomicFiles::removeStaleTemporaries(m_file);
      // The leftover has to be merged before counting, as the merge changes the size and line
      // count of the file.
      recoverLeftover();
      countBuffered();
    }
    // The connection is bound to this object, so it ends when the service destroys m_context and
    // the lambda cannot run on a dead service.
    if (!m_context) m_context = std::make_unique<QObject>();
    auto& conn = ConnectivityController::instance();
    QObject::connect(&conn, &ChangeNotifier::changed, m_context.get(), [this] { onConnChanged(); });
    fireAndForget(flush(), QStringLiteral("diagnostics.flush"));
  } catch (...) {
    // Without its file the log keeps records in memory only; reporting would loop back into it.
  }
}

// Texts are redacted before they are cut: a secret sliced in two at the limit might no longer be
// recognised. Optional fields are left out rather than stored empty, and flush() relies on that
// when it tests for "error" and "stackTrace".
QJsonObject DiagnosticLogService::buildRecord(const QString& level, const QString& message,
                                              const std::optional<QString>& stackTrace, const QString& tag,
                                              const std::optional<QString>& error, const QVariantMap& extra) const {
  QJsonObject r;
  r.insert("source", "app");
  r.insert("level", level);
  r.insert("tag", tag);
  r.insert("message", diagCap(redactSensitive(message), messageLimit));
  if (error) r.insert("error", diagCap(redactSensitive(*error), messageLimit));
  if (stackTrace && !stackTrace->isEmpty()) r.insert("stackTrace", diagCap(redactSensitive(*stackTrace), stackLimit));
  r.insert("clientTimestamp", Clock::instance().nowUtc().toString(Qt::ISODateWithMs));
  // The id may have to be created here, which changes a member; hence the cast inside a const
  // method.
  r.insert("sessionId", const_cast<DiagnosticLogService*>(this)->sessionId());
  // The live session names the user a record was written under; the stored
  // one is only for records written before any session exists.
  const AccountSession* live = AccountSession::currentIfAny();
  const QString userId = live && !live->isEnding() ? live->userId() : m_userId.value_or(QString());
  if (!userId.isEmpty()) r.insert("userId", userId);
  r.insert("platform", PlatformName::word);
  if (!m_appVersion.isEmpty()) r.insert("appVersion", m_appVersion);
  r.insert("env", AppEnv::isStaging() ? "staging" : "production");
  // Also true in localOnly, because any mode but online counts as offline for this field.
  r.insert("capturedOffline", !diagIsOnline());
  if (!extra.isEmpty()) r.insert("extra", QJsonObject::fromVariantMap(redactSensitiveMap(extra)));
  return r;
}

// The parameters are taken by value because the coroutine can outlive the caller's variables. The
// order is crash report if preferred, then the backend unless known to be offline, then the file.
QCoro::Task<> DiagnosticLogService::log(QString level, QString message, std::optional<QString> stackTrace,
                                        QString tag, std::optional<QString> error, QVariantMap extra,
                                        bool preferCrashReport) {
  try {
    QJsonObject record = buildRecord(level, message, stackTrace, tag, error, extra);
    if (preferCrashReport) {
      if (sendToCrashReport(record, error, stackTrace)) co_return;
      // The mark lets the flush that reads this record from the file offer it to the crash
      // reporter once more.
      record.insert("_sentryHandled", false);
    } else {
      // The caller did not want a crash report. With an endpoint set the mark is true, so the
      // flush that first reads the record takes it straight to the backend.
      record.insert("_sentryHandled", AppErrors::isEndpointSet());
    }
    if (!diagKnownOffline()) {
      const QList<QJsonObject> one{record};
      const auto alive = m_alive.watch();
      const bool shipped = co_await ship(one);
      // When the service is gone the record is dropped, since buffer() would touch destroyed
      // members.
      if (shipped || !alive) co_return;
    }
    buffer(record);
  } catch (...) {
    // The log never fails its caller; reporting from here would loop back into it.
  }
}

// Anomalies prefer the crash reporter, so the backend and the file serve only as fallbacks.
QCoro::Task<> DiagnosticLogService::logAnomaly(QString level, QString message, QString tag, QVariantMap extra) {
  co_await log(level, message, std::nullopt, tag, std::nullopt, extra, true);
}

void DiagnosticLogService::bufferNow(const QString& level, const QString& message, const QString& stack,
                                     const QString& tag, const QString& error) {
  // Framework errors can be raised on any thread; the file is only touched on the UI thread.
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    // The call is queued with copies of the texts and without `this`. By the time it runs the app
    // root may have gone, so the service is looked up again.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [level, message, stack, tag, error] {
          if (AppRoot* root = AppRoot::currentOrNull())
            root->get<DiagnosticLogService>().bufferNow(level, message, stack, tag, error);
        },
        Qt::QueuedConnection);
    return;
  }
  // A failure while recording must not record itself again.
  if (m_recording) return;
  // Covers the case where building or writing the record raises an error that is captured on the
  // same thread: the nested call returns at once instead of recursing. The guard clears the flag
  // on every way out, exceptions included.
  m_recording = true;
  const auto done = qScopeGuard([this] { m_recording = false; });
  try {
    QJsonObject record = buildRecord(level, message, stack, tag, error, {});
    // With an endpoint set, the record is marked as already handled, so the flush started below
    // sends it to the backend and not to the crash reporter as well.
    record.insert("_sentryHandled", AppErrors::isEndpointSet());
    buffer(record);
    if (m_file.isEmpty()) return;
    // A second flush would return immediately while one is running, so the running one is asked
    // for another pass. When offline the record waits in the file for onConnChanged().
    if (m_flushing) {
      m_flushAgain = true;
    } else if (!diagKnownOffline()) {
      fireAndForget(flush(), QStringLiteral("diagnostics.flush"));
    }
  } catch (...) {
    // The log never fails its caller; reporting from here would loop back into it.
  }
}

void DiagnosticLogService::captureError(const QString& error, const QString& stack) {
  // Written before anything is awaited: the process may not live to finish a send.
  bufferNow(QStringLiteral("fatal"), error, stack, QStringLiteral("uncaught"), error);
}

void DiagnosticLogService::captureTavoliError(const QString& error, const QString& stack, const QString& library) {
  bufferNow(QStringLiteral("error"), error, stack, library.isEmpty() ? QStringLiteral("framework") : library, error);
}

// Returns true only when the reporter gave back a real event id; on false the caller must find
// another route for the record.
bool DiagnosticLogService::sendToCrashReport(const QJsonObject& record, const std::optional<QString>& error,
                                             const std::optional<QString>& stack) {
  try {
    if (!AppErrors::isEndpointSet()) return false;
    CrashScope scope;
    scope.level = diagSentryLevel(record.value("level").toString());
    scope.tags.insert("diag_source", record.value("source").toString(QStringLiteral("app")));
    const QString tag = record.value("tag").toString();
    if (!tag.isEmpty()) scope.tags.insert("diag_tag", tag);
    const QString message = record.value("message").toString();
    // Events with the same fingerprint are grouped together. The tag is preferred over the
    // message, so two connectivity records with different texts share diag / app / connectivity,
    // while untagged records are grouped by message.
    scope.fingerprint = {QStringLiteral("diag"), record.value("source").toString(QStringLiteral("app")),
                         !tag.isEmpty() ? tag : (!message.isEmpty() ? message : QStringLiteral("unknown"))};
    if (record.contains("env")) scope.tags.insert("diag_env", record.value("env").toString());
    scope.tags.insert("diag_offline", record.value("capturedOffline").toBool(false) ? "true" : "false");
    if (record.contains("sessionId")) scope.tags.insert("diag_session", record.value("sessionId").toString());
    scope.contexts.insert("diagnostic", diagWithoutPrivateKeys(record).toVariantMap());
    // The client hands events over at once; nothing here waits on the network.
    const QString id = error ? CrashReporter::instance().captureException(redactSensitive(*error),
                                                                          stack.value_or(QString()), scope)
                             : CrashReporter::instance().captureMessage(
                                   message.isEmpty() ? QStringLiteral("diagnostic") : message, scope);
    return !id.isEmpty() && id != QLatin1String(CrashReporter::emptyEventId);
  } catch (...) {
    // Reporting from here would loop back into the reporter: the record takes the log's own route.
    return false;
  }
}

// Sends the records as one request and answers for all of them together: true means the caller may
// forget the batch, false means it must keep it. An empty list counts as sent.
QCoro::Task<bool> DiagnosticLogService::ship(QList<QJsonObject> records) {
  if (records.isEmpty()) co_return true;
  try {
    QJsonArray logs;
    for (const auto& r : records) logs.append(diagWithoutPrivateKeys(r));
    QUrl url(AppEnv::apiBaseUrl());
    // Records are never posted over plain HTTP; the batch is refused and stays with the caller.
    if (url.scheme().toLower() != QLatin1String("https")) co_return false;
    url.setPath(QStringLiteral("/ClientLogs/ingest"));
    url.setQuery(QString());
    HttpOutgoing out;
    out.url = url;
    out.method = "POST";
    out.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    out.body = QJsonDocument(QJsonObject{{"logs", logs}}).toJson(QJsonDocument::Compact);
    out.timeout = Millis(remoteLimitMs);
    // Held in a local so that the client lives until the answer has arrived.
    const auto client = CertPinning::createPinnedClient();
    const HttpAnswer answer = co_await client->send(out);
    // Redirects, 4xx and 5xx answers all count as not sent.
    co_return answer.status >= 200 && answer.status <= 299;
  } catch (...) {
    // Offline, and reporting would loop back into the log: unshipped records stay buffered.
    co_return false;
  }
}

bool DiagnosticLogService::buffer(const QJsonObject& record) {
  if (m_file.isEmpty()) return false;
  try {
    QByteArray line = diagRecordLine(record);
    // After a torn last line the record starts a line of its own, so only the fragment is lost.
    if (!m_endsOnNewLine) line.prepend('\n');
    QFile f(m_file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // A short write is treated as a failure, because a partial line would make the counters wrong.
    const bool ok = f.write(line) == line.size() && f.flush();
    f.close();
    if (!ok) {
      countBuffered();  // part of the line may have reached the disk
      return false;
    }
    // Adding one line also holds after a torn end, since the fragment was already counted. With
    // "{a" in the file m_lines is 1; appending a break, the record and its own break gives 2.
    m_bytes += line.size();
    m_lines += 1;
    ++m_appended;
    m_endsOnNewLine = true;
    // flush() later expects the file to begin with the bytes it read, so a trim has to wait until
    // it is done.
    if (!m_flushing) trimIfNeeded();
    return true;
  } catch (...) {
    // The log cannot report its own failure: the record is lost.
    return false;
  }
}

// Rebuilds the counters from the file itself, for when its content is not known for certain. An
// unfinished last line counts too: "a\nb" has one break and gives 2 lines.
void DiagnosticLogService::countBuffered() {
  const QByteArray bytes = diagReadAll(m_file);
  m_bytes = bytes.size();
  m_lines = static_cast<int>(bytes.count('\n')) + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
  m_endsOnNewLine = bytes.isEmpty() || bytes.endsWith('\n');
}

// The counters change only after the new content is in place; on failure both the file and the
// counters still describe the old one.
bool DiagnosticLogService::replaceBuffer(const QByteArray& bytes) {
  if (!diagWriteWhole(m_file, bytes)) return false;
  m_bytes = bytes.size();
  m_lines = static_cast<int>(bytes.count('\n')) + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
  m_endsOnNewLine = bytes.isEmpty() || bytes.endsWith('\n');
  return true;
}

// Acts only when the file has reached maxFileBytes and also holds more than maxFileLines lines.
// With 1200 lines it then starts at index 300 and keeps the newest 900, which leaves room for 100
// appends before the line limit is reached again.
void DiagnosticLogService::trimIfNeeded() {
  if (m_bytes < maxFileBytes || m_lines <= maxFileLines) return;
  const QList<QByteArray> lines = diagSplitLines(diagReadAll(m_file));
  QByteArray out;
  for (qsizetype i = std::max<qsizetype>(0, lines.size() - trimLowMarkLines); i < lines.size(); ++i) out += lines[i] + '\n';
  if (!replaceBuffer(out)) countBuffered();
}

void DiagnosticLogService::recoverLeftover() {
  // Builds before this one moved the records of a flush aside: put them back first.
  const QString sending = sendingFilePath();
  if (sending.isEmpty() || !QFileInfo::exists(sending)) return;
  // The moved records are older, so they go first. The added line break keeps a torn last line
  // from swallowing the first record of the buffer.
  QByteArray bytes = diagReadAll(sending);
  if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += '\n';
  bytes += diagReadAll(m_file);
  // The leftover is removed only after the merged file is written. A crash between the two steps
  // repeats records at the next start instead of losing them.
  if (diagWriteWhole(m_file, bytes)) QFile::remove(sending);
}

QCoro::Task<> DiagnosticLogService::refreshUserId() {
  try {
    const auto alive = m_alive.watch();
    const auto session = co_await AuthStorage::read();
    if (!alive) co_return;
    // An empty stored id is treated as none, so the field is omitted rather than sent blank.
    m_userId = session.userId && !session.userId->isEmpty() ? session.userId : std::nullopt;
  } catch (...) {
    // Without a session the records go out without a user id.
  }
}

// One pass reads the file, offers each record to the crash reporter, ships the rest in batches and
// rewrites the file with what is left. Only one flush runs at a time; it repeats while
// m_flushAgain is set.
QCoro::Task<> DiagnosticLogService::flush() {
  if (m_file.isEmpty() || m_flushing || diagKnownOffline()) co_return;
  m_flushing = true;
  const auto alive = m_alive.watch();
  try {
    do {
      // Cleared before the file is read, so a request that arrives during this pass leads to
      // another one.
      m_flushAgain = false;
      co_await refreshUserId();
      if (!alive) co_return;
      // The records stay in the file until the file is replaced by what is kept.
      const QByteArray taken = diagReadAll(m_file);
      if (taken.trimmed().isEmpty()) break;
      QList<QJsonObject> queue;
      for (const auto& line : diagSplitLines(taken)) {
        const auto doc = QJsonDocument::fromJson(line);
        // A torn or damaged line cannot be parsed and is left out of the rewritten file.
        if (!doc.isObject()) continue;
        QJsonObject record = doc.object();
        const bool handled = record.value("_sentryHandled").toBool(false);
        record.remove("_sentryHandled");
        // A record accepted here is finished and does not go to the backend as well.
        if (!handled && sendToCrashReport(record, record.contains("error") ? std::optional(record.value("error").toString()) : std::nullopt,
                                          record.contains("stackTrace") ? std::optional(record.value("stackTrace").toString()) : std::nullopt))
          continue;
        queue << record;
      }
      QList<QJsonObject> kept;
      // 250 records go out as 100, 100 and 50. If only the second batch fails, just those 100 are
      // kept.
      for (qsizetype i = 0; i < queue.size(); i += shipBatchSize) {
        const auto batch = queue.mid(i, shipBatchSize);
        const bool shipped = co_await ship(batch);
        if (!alive) co_return;
        if (!shipped) kept << batch;
      }
      if (m_file.isEmpty()) break;
      // Kept records first, then what was appended while shipping (nothing
      // trims the file during a flush, so those bytes follow what was taken).
      QByteArray out;
      for (const auto& r : kept) out += diagRecordLine(r);
      // Read again because bufferNow() and log() may have appended during the waits. If "A, B" was
      // taken, B was kept and C came meanwhile, the file becomes "B, C".
      const QByteArray now = diagReadAll(m_file);
      if (now.startsWith(taken)) {
        // When the taken bytes ended in a torn line, the next append began with a line break; it
        // is stripped so that no blank line is left in front.
        QByteArray appended = now.mid(taken.size());
        while (appended.startsWith('\n') || appended.startsWith('\r')) appended.remove(0, 1);
        out += appended;
      } else {
        out += now;  // replaced behind our back: keep all of it
      }
      if (!replaceBuffer(out)) break;  // the file still holds every record
      // Trimming is possible here although m_flushing is still set, because the next pass reads
      // the file afresh.
      trimIfNeeded();
    } while (m_flushAgain && !diagKnownOffline());
  } catch (...) {
    // The file still holds every record not confirmed; the next flush tries again.
  }
  // Stands after the catch so that a failed pass also releases the flag; otherwise no later flush
  // would start.
  m_flushing = false;
  if (!m_file.isEmpty()) trimIfNeeded();
}

// Sends the backlog when online, then records the change of mode. The first notification has
// nothing to compare with and only sets m_lastMode.
void DiagnosticLogService::onConnChanged() {
  const ConnMode mode = diagMode();
  if (mode == ConnMode::online) fireAndForget(flush(), QStringLiteral("diagnostics.flush"));
  if (m_lastMode && *m_lastMode != static_cast<int>(mode)) {
    const QString from = connModeName(static_cast<ConnMode>(*m_lastMode));
    const QString to = connModeName(mode);
    const QVariantMap data{{"from", from}, {"to", to}};
    // Losing the servers is recorded in the log's own file: the
    // crash-report service is one of the servers that cannot be reached.
    const auto recordLoss = [this, &data](const QString& text) {
      // The last argument turns the crash report off, so the record goes to the backend or the
      // file.
      fireAndForget(log(QStringLiteral("warn"), text, std::nullopt, QStringLiteral("connectivity"), std::nullopt, data, false),
                    QStringLiteral("diagnostics.connectivity"));
    };
    if (mode == ConnMode::offline) {
      recordLoss(QStringLiteral("Network lost — app went OFFLINE (no cloud, no LAN)"));
    } else {
      const QString text = mode == ConnMode::localOnly ? QStringLiteral("Cloud/server unreachable — fell back to LAN-only")
                                                       : QStringLiteral("Cloud/server reconnected — back ONLINE");
      // Falling back to the LAN leaves both a log record and a breadcrumb; a reconnect leaves only
      // the breadcrumb.
      if (mode == ConnMode::localOnly) recordLoss(text);
      AppErrors::breadcrumb(text, QStringLiteral("connectivity"), data, QStringLiteral("info"));
      qDebug().noquote() << "[Diag] " + text + " (from " + from + ")";
    }
  }
  m_lastMode = static_cast<int>(mode);
}
