#include "features/ai_calls/services/ai_call_ports.h"

#include "core/di/layer_port.h"
#include "features/ai_calls/presentation/ai_group_join_sheet.h"
#include "features/ai_calls/services/ai_answer_incoming.h"
#include "features/ai_calls/services/ai_call_assistant.h"
#include "features/ai_calls/services/call_manager_answerable_call.h"
#include "features/ai_calls/services/call_manager_assistant_audio.h"
#include "features/calls/services/call_assistant.h"
#include "features/calls/services/call_manager.h"
#include "l10n/app_localizations.h"

#include <memory>
#include <utility>

namespace {

class ConsoleSeat final : public CallAssistant::Seat {
public:
  ConsoleSeat(AiGroupCallAudio& audio, AiOneToOneCallRoom& room) : m_assistant(audio), m_oneToOne(m_assistant, room) {}
  bool busy() const override { return m_assistant.busy(); }
  ChangeNotifier& changes() override { return m_assistant; }
  QCoro::Task<AiOneToOneAdmission> add(AiGroupFloor floor, QString instruction) override {
    return m_oneToOne.add(floor, std::move(instruction));
  }
  void dispose() override { m_assistant.dispose(); }

private:
  AiGroupAssistant m_assistant;
  AiOneToOneAssistant m_oneToOne;
};

class AiCallAssistant final : public CallAssistant {
public:
  std::unique_ptr<Seat> seat(AiGroupCallAudio& audio, AiOneToOneCallRoom& room) override {
    return std::make_unique<ConsoleSeat>(audio, room);
  }

  QCoro::Task<std::optional<AiGroupJoinChoice>> askToJoin(QWidget* context) override {
    return AiGroupJoinSheet::show(context);
  }

  QWidget* answerPanel(std::function<void(AiGroupJoinChoice)> choose) override {
    AiGroupJoinSheet::Options texts;
    texts.title = &AppLocalizations::aiCallsLetAiAnswerTitle;
    texts.callToAction = &AppLocalizations::aiCallsLetAiAnswerCta;
    texts.note = &AppLocalizations::aiCallsLetAiAnswerNote;
    texts.onThemeSurface = true;
    return AiGroupJoinSheet::buildPanel(choose, texts);
  }

  // The assistant takes the call it was asked to answer, on the account it rang for.
  QCoro::Task<AiOneToOneAdmission> answer(AiGroupJoinChoice choice) override {
    CallManager& calls = CallManager::instance();
    CallManagerAnswerableCall call(calls);
    CallManagerAssistantAudio assistantAudio(calls);
    CallManagerAssistantAudio userAudio(calls);
    AiGroupAssistant assistant(assistantAudio);
    AiAnswerIncoming answerer(call, assistant, userAudio);
    const AiOneToOneAdmission admission = co_await answerer.seat(choice.floor, choice.instruction.trimmed());
    co_return admission;
  }
};

}  // namespace

void AiCallPorts::provide() {
  LayerPort<CallAssistant>::provide([] { return std::make_unique<AiCallAssistant>(); });
}
