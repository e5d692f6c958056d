#pragma once

// The agent use case: the user picks an on-device model and the page loads
// it with the agent's thirteen tools and an instruction to use them. A load
// that fails (always, in this build) shows a snack bar and the page stays on
// its model list; the previous controller stays until a new one loaded.

#include "core/local_ai/use_cases/agent_skills/agent_tool.h"
#include "core/runtime/clock.h"
#include "features/local_ai/domain/model_entry.h"
#include "features/local_ai/use_cases/local_chat_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace localai {

class LocalAiScope;

class AgentSkillsPage : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis toastDuration{6000};
  static constexpr const char* slotKey = "agent_skills";

  // `opener` stands in for the model manager's open (tests).
  explicit AgentSkillsPage(QWidget* parent = nullptr, LocalChatController::Opener opener = {});
  ~AgentSkillsPage() override;

  // Loads a catalogue model (the model list and the picker call it).
  QCoro::Task<> activate(ModelEntry entry);
  // The instruction the model gets: the agent preamble and the user's
  // prompt; a FunctionGemma model gets only the prompt, or none.
  static std::optional<QString> composedSystemInstruction(const QString& userPrompt, const ModelEntry& entry);
  static QString agentPreamble();

  LocalChatController* controller() const { return m_ctrl; }
  bool isLoading() const { return m_loading; }
  const QList<agentskills::ToolImpl>& tools();
  QList<agentskills::Tool> toolDefs();

private:
  void pickModel();
  void toast(const QString& text);
  void rebuild();
  void scheduleRebuild();
  void rebuildMessages();
  QWidget* buildModelList();
  QWidget* buildToolStrip();
  QWidget* buildComposer();

  LocalAiScope* m_scope = nullptr;
  LocalChatController::Opener m_opener;
  std::optional<QList<agentskills::ToolImpl>> m_tools;
  QPointer<LocalChatController> m_ctrl;
  bool m_loading = false;
  bool m_rebuildQueued = false;
  QString m_draft;
  QWidget* m_top = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_bottom = nullptr;
  QVBoxLayout* m_messages = nullptr;
};

}  // namespace localai
