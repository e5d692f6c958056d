#pragma once

// One on-device model session of one page: loads a catalogue model through
// the model manager, keeps the conversation, and says in plain words why a
// load failed. The language-model engine is absent from this build, so a
// load always ends in a failure the page shows; turns then do nothing.
// Owned by the page that created it; `changed` follows every state change.

#include "core/local_ai/use_cases/agent_skills/agent_tool.h"
#include "features/local_ai/data/runtime_ram_store.h"
#include "features/local_ai/domain/model_entry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace localai {

class ModelManager;

enum class ChatRole { user, assistant };
// "ChatRole.user", "ChatRole.assistant".
QString chatRoleText(ChatRole role);

struct LocalChatMessage {
  ChatRole role = ChatRole::user;
  QString text;
};

struct PendingToolCall {
  QString name;
  OrderedJson args;
};

// A failure in words, shown as its message.
class LocalChatException : public std::exception {
public:
  explicit LocalChatException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
  const QString& message() const { return m_message; }
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_message;
  std::string m_what;
};

// The text form of a failure as pages show it.
QString failureText(std::exception_ptr failure);

class LocalChatController : public QObject {
  Q_OBJECT
public:
  // Opens one entry; throws on failure.
  using Opener = std::function<QCoro::Task<>(ModelEntry)>;

  explicit LocalChatController(const ModelManager& manager, QObject* parent = nullptr);
  explicit LocalChatController(Opener opener, QObject* parent = nullptr);
  ~LocalChatController() override;

  // Throws the failure (see failureText for how it reads).
  QCoro::Task<> activate(ModelEntry entry, std::optional<QString> systemInstruction, QList<agentskills::Tool> tools = QList<agentskills::Tool>(),
                         std::optional<bool> supportsFunctionCalls = std::nullopt);
  // Without an open session, nothing.
  QCoro::Task<> sendText(QString text);
  // Never throws.
  void stop();
  void reset();
  QCoro::Task<> disposeSession();
  // Starts the release without waiting and stops telling listeners.
  void dispose();

  const std::optional<ModelEntry>& activeModel() const { return m_activeModel; }
  const QList<LocalChatMessage>& messages() const { return m_messages; }
  const std::optional<QString>& error() const { return m_error; }
  bool busy() const { return m_busy; }
  const std::optional<QString>& systemInstruction() const { return m_systemInstruction; }
  void setSystemInstruction(std::optional<QString> text) { m_systemInstruction = std::move(text); }
  const QList<agentskills::Tool>& tools() const { return m_tools; }
  std::optional<bool> supportsFunctionCalls() const { return m_supportsFunctionCalls; }
  qint64 baselineRssBytes() const { return m_baselineRssBytes; }
  const QList<PendingToolCall>& pendingToolCalls() const { return m_pendingToolCalls; }
  bool isDisposed() const { return m_disposed; }

  // "1.5 GB" from 1024 MB up, "900 MB" below.
  static QString formatMb(qint64 mb);
  // A hint for a failed load, or none.
  static QCoro::Task<std::optional<QString>> diagnoseLoadFailure(ModelEntry entry, QString failure);
  // The process's resident memory, 0 when unknown.
  static qint64 residentBytes();
  // Where a successful load leaves what it measured.
  const RuntimeRamStore& runtimeRam() const { return m_runtimeRam; }
  // The megabytes a load grew the process by, from the baseline taken before
  // it to `residentNow`; 0 when it did not grow or either figure is unknown.
  static qint64 measuredMb(qint64 baselineBytes, qint64 residentNow);

signals:
  void changed();

private:
  void notify();

  Opener m_open;
  std::optional<ModelEntry> m_activeModel;
  QList<LocalChatMessage> m_messages;
  std::optional<QString> m_error;
  bool m_busy = false;
  std::optional<QString> m_systemInstruction;
  QList<agentskills::Tool> m_tools;
  std::optional<bool> m_supportsFunctionCalls;
  qint64 m_baselineRssBytes = 0;
  RuntimeRamStore m_runtimeRam;
  QList<PendingToolCall> m_pendingToolCalls;
  bool m_sessionOpen = false;
  bool m_disposing = false;
  bool m_disposed = false;
};

}  // namespace localai
