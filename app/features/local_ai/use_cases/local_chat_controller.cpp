/*
 * Loads one model at a time for a page and turns a failed load into readable text. activate()
 * releases the previous session, checks the platform, notes the process's memory, then awaits the
 * opener. Success records the memory growth and sets the active model; failure stores the text,
 * asks diagnoseLoadFailure() for a hint and throws. Listeners learn of changes through notify(),
 * which falls silent after dispose().
 */
#include "features/local_ai/use_cases/local_chat_controller.h"

#include "core/local_ai/use_cases/running_system.h"
#include "core/runtime/async.h"
#include "features/local_ai/services/memory_source.h"
#include "features/local_ai/services/model_manager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include <cmath>
#include <unistd.h>

namespace localai {

QString chatRoleText(ChatRole role) {
  return role == ChatRole::user ? QStringLiteral("ChatRole.user") : QStringLiteral("ChatRole.assistant");
}

// Rethrows to sort the failure by type. The specific handlers must stay ahead of std::exception,
// which would otherwise catch LocalChatException first. The pointer must not be null; activate()
// calls this only after a catch has filled it.
QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const OnDeviceAiUnavailableException&) {
    return OnDeviceAiUnavailableException::userText();
  } catch (const LocalChatException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

LocalChatController::LocalChatController(const ModelManager& manager, QObject* parent)
    : LocalChatController(Opener([manager](ModelEntry entry) { return manager.open(std::move(entry)); }), parent) {}

LocalChatController::LocalChatController(Opener opener, QObject* parent) : QObject(parent), m_open(std::move(opener)) {}

LocalChatController::~LocalChatController() = default;

void LocalChatController::notify() {
  if (!m_disposed) emit changed();
}

QString LocalChatController::formatMb(qint64 mb) {
  // 1023 stays "1023 MB", while 1024 becomes "1.0 GB".
  if (mb >= 1024) return QString::number(static_cast<double>(mb) / 1024.0, 'f', 1) + QStringLiteral(" GB");
  return QString::number(mb) + QStringLiteral(" MB");
}

qint64 LocalChatController::residentBytes() {
#ifdef Q_OS_LINUX
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  // The second field of statm counts resident pages, not bytes: 5000 pages of 4096 bytes give
  // 20480000. simplified() drops the trailing newline before the split.
  const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
  if (fields.size() < 2) return 0;
  bool ok = false;
  const qint64 pages = fields.at(1).toLongLong(&ok);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return ok && pageSize > 0 ? pages * pageSize : 0;
#else
  return 0;
#endif
}

QCoro::Task<std::optional<QString>> LocalChatController::diagnoseLoadFailure(ModelEntry entry, QString failure) {
  // Other failures get no hint, which makes activate() rethrow the original exception.
  if (!failure.toLower().contains(QLatin1String("failed to create engine"))) co_return std::nullopt;
  const DeviceRamMb ram = co_await probeDeviceRamMb();
  const qint64 need = entry.estimatedRuntimeMb();
  const QString os = RunningSystem::osDisplayName();
  // Asks for 30 percent headroom: a model needing 2000 MB gets this hint below 2600 MB free,
  // though the text quotes the 2000. An unknown free figure or an estimate of 0 skips the test.
  if (ram.free && need > 0 && *ram.free < std::llround(static_cast<double>(need) * 1.3))
    co_return QStringLiteral("This model needs ~%1 of RAM to start, but only %2 is currently free. Close other apps and try again, or "
                             "pick a smaller model.")
        .arg(formatMb(need), formatMb(*ram.free));
  if (ram.total && need > 0 && *ram.total < need)
    co_return QStringLiteral("This model needs ~%1 of RAM but this device only has %2 total. Pick a smaller model.")
        .arg(formatMb(need), formatMb(*ram.total));
  // Reached when neither memory test matched, which includes unknown figures. The single arg()
  // call fills every %1 in the text.
  if (entry.modelType == CatalogModelType::qwen)
    co_return QStringLiteral("This Qwen model could not initialise on this %1 device. The same model usually loads fine on %1 desktops "
                             "and laptops, but tablets with weaker CPUs (Atom / Celeron) or ARM64 %1 tablets often lack the vector "
                             "instructions the engine expects. Try a Gemma model (e.g. Gemma 3 1B IT) — Gemma uses simpler kernels "
                             "that work across %1 hardware.")
        .arg(os);
  co_return QStringLiteral("This model could not load on this %1 device. The model file may be corrupt — try delete and re-download — "
                           "but if the error returns, the device probably lacks CPU support for this model (common on Atom / "
                           "Celeron / ARM64 tablets). Try a Gemma model from the list.")
      .arg(os);
}

QCoro::Task<> LocalChatController::activate(ModelEntry entry, std::optional<QString> systemInstruction, QList<agentskills::Tool> tools,
                                            std::optional<bool> supportsFunctionCalls) {
  const QPointer<LocalChatController> self(this);
  // Asking again for the model of an open session changes nothing, so a new instruction or tool
  // list passed here is ignored.
  if (m_sessionOpen && m_activeModel && m_activeModel->id == entry.id) co_return;
  co_await disposeSession();
  if (!self) co_return;
  m_activeModel.reset();
  m_error.reset();
  notify();
  const QString os = RunningSystem::osName();
  // An empty platform list means no restriction. A refusal throws before the tools and instruction
  // are replaced, so the earlier ones remain.
  if (!entry.platforms.isEmpty() && !entry.platforms.contains(os)) {
    const QString text = entry.name + QStringLiteral(" is not supported on ") + os + QStringLiteral(". Pick a different model.");
    m_error = text;
    notify();
    throw LocalChatException(text);
  }
  // Must be read after the old session is released and before the opener runs, since measuredMb()
  // takes the difference as this model's share.
  m_baselineRssBytes = residentBytes();
  m_tools = std::move(tools);
  m_supportsFunctionCalls = supportsFunctionCalls;
  m_systemInstruction = std::move(systemInstruction);

  // The exception is kept for later because co_await is not allowed inside a catch handler, and
  // the diagnosis below has to wait.
  std::exception_ptr failure;
  try {
    co_await m_open(entry);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // This build has no engine that opens without a failure; an opener that
    // gives nothing back still leaves no session to talk to.
    if (!self) co_return;
    // Growth from 500 MB to 812 MB records 312. No measurable growth records nothing, and a record
    // that cannot be kept is only logged; the load still counts as successful.
    if (const qint64 mb = measuredMb(m_baselineRssBytes, residentBytes()); mb > 0 && !m_runtimeRam.record(entry.id, mb))
      qWarning().noquote() << "[LocalChat] the measured memory of" << entry.id << "was not kept";
    m_activeModel = entry;
    notify();
    co_return;
  }
  const QString text = failureText(failure);
  qDebug().noquote() << "[LocalChat] load of" << entry.id << "failed:" << text;
  // With the controller gone only locals may be used, so the caller gets the failure without a
  // hint.
  if (!self) std::rethrow_exception(failure);
  // Listeners see the plain text before the diagnosis starts; the hint travels only in the
  // exception thrown at the end.
  m_error = text;
  notify();
  // The function is static and nothing after it touches a member, so no further check of self is
  // needed.
  const std::optional<QString> hint = co_await diagnoseLoadFailure(entry, text);
  if (!hint) std::rethrow_exception(failure);
  throw LocalChatException(text + QStringLiteral("\n\n") + *hint);
}

qint64 LocalChatController::measuredMb(qint64 baselineBytes, qint64 residentNow) {
  if (baselineBytes <= 0 || residentNow <= baselineBytes) return 0;
  // Integer division drops the remainder, so growth of less than one whole megabyte counts as 0.
  return (residentNow - baselineBytes) / (1024 * 1024);
}

QCoro::Task<> LocalChatController::sendText(QString text) {
  // Turns need an open session, which this build never has.
  if (!m_sessionOpen || text.trimmed().isEmpty()) co_return;
  co_return;
}

void LocalChatController::stop() {
  m_busy = false;
  notify();
  // No token stream and no engine to stop here.
}

// Clears only the conversation; the active model, instruction, tools and last error stay.
void LocalChatController::reset() {
  m_messages.clear();
  notify();
}

// Emits no signal itself, so a caller that wants listeners told must call notify(). The messages
// outlive the session, and a call made during a release returns at once.
QCoro::Task<> LocalChatController::disposeSession() {
  if (m_disposing) co_return;
  m_disposing = true;
  QElapsedTimer timer;
  timer.start();
  m_sessionOpen = false;
  m_activeModel.reset();
  m_pendingToolCalls.clear();
  m_disposing = false;
  qDebug().noquote() << "[LocalChat] session released in" << timer.elapsed() << "ms";
  co_return;
}

void LocalChatController::dispose() {
  if (m_disposed) return;
  fireAndForget(disposeSession(), QStringLiteral("localChat.dispose"));
  // Silences notify() from here on and makes a second dispose() do nothing.
  m_disposed = true;
}

}  // namespace localai
