/*
 * Offers the call features an AI assistant behind a CallAssistant port, so that calls code can
 * reach it without naming the AI classes. AiCallAssistant is the entry: it makes a seat for a
 * console's call, a room assistant for a group call view, the two join sheets, and the answer on
 * an incoming call. Each adapter owns an AiGroupAssistant and translates between the port's types
 * and the AI feature's types. AiCallPorts::provide() has to run before the port can give this
 * implementation.
 */
#include "features/ai_calls/services/ai_call_ports.h"

#include "core/di/layer_port.h"
#include "core/i18n/app_localization_scope.h"
#include "core/voice_assist/ai_call_labels.h"
#include "features/ai_calls/presentation/ai_group_join_sheet.h"
#include "features/ai_calls/services/ai_answer_incoming.h"
#include "features/ai_calls/services/ai_call_assistant.h"
#include "features/ai_calls/services/call_manager_answerable_call.h"
#include "features/ai_calls/services/call_manager_assistant_audio.h"
#include "features/calls/services/call_assistant.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/group_call_port.h"
#include "l10n/keys/ai.h"

#include <memory>
#include <utility>

namespace {

// Pairs the group assistant with the one-to-one assistant built on top of it. Busy state, change
// signals and disposal come from the group assistant, while add goes through the one-to-one one.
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
  // Declared before m_oneToOne because members are built in declaration order and m_oneToOne takes
  // this object in its constructor.
  AiGroupAssistant m_assistant;
  AiOneToOneAssistant m_oneToOne;
};

// The room's assistant of a group call view, on the account's call manager.
class RoomAssistant final : public GroupCallAssistant {
public:
  explicit RoomAssistant(CallManager& calls) : m_audio(calls), m_assistant(m_audio) {
    // Passes the inner assistant's changes on as this object's own, so a view listens to the port
    // type alone.
    QObject::connect(&m_assistant, &ChangeNotifier::changed, this, [this] { notifyListeners(); });
  }
  // Disposes while m_audio and m_assistant still exist; the members are destroyed only after this
  // body, m_assistant before the m_audio it was built on.
  ~RoomAssistant() override { m_assistant.dispose(); }

  bool present() const override { return m_assistant.present(); }
  bool busy() const override { return m_assistant.busy(); }
  void syncPresence(bool present) override { m_assistant.syncPresence(present); }

  QCoro::Task<Result> add(QString roomId, JoinChoice choice) override {
    const AiGroupFloor floor = choice.aiOnly ? AiGroupFloor::aiOnly : AiGroupFloor::aiAndMe;
    const QString instruction = choice.instruction;
    const AiCallResult result = co_await m_assistant.add(roomId, floor, instruction);
    // The port's result has a plain string for the reason, so a missing code becomes an empty
    // string.
    co_return Result{result.ok, result.reasonCode.value_or(QString())};
  }

  QCoro::Task<Removal> remove(QString roomId) override {
    const AiGroupRemoval removal = co_await m_assistant.remove(roomId);
    Removal out;
    out.ok = removal.ok;
    out.removed = removal.removed;
    out.alreadyGone = removal.alreadyGone;
    out.mediaStopped = removal.mediaStopped;
    out.reasonCode = removal.reasonCode.value_or(QString());
    co_return out;
  }

  QCoro::Task<std::optional<JoinChoice>> chooseJoin(QWidget* context) override {
    const std::optional<AiGroupJoinChoice> choice = co_await AiGroupJoinSheet::show(context);
    // A sheet closed without a choice stays "no choice" and must not turn into a default join.
    if (!choice) co_return std::nullopt;
    co_return JoinChoice{choice->floor == AiGroupFloor::aiOnly, choice->instruction};
  }

  QString refusalText(const QString& reasonCode) const override {
    return aiCallBlockedLabel(AppLocalizationScope::instance().current(), reasonCode);
  }

private:
  CallManagerAssistantAudio m_audio;
  AiGroupAssistant m_assistant;
};

class AiCallAssistant final : public CallAssistant {
public:
  std::unique_ptr<Seat> seat(AiGroupCallAudio& audio, AiOneToOneCallRoom& room) override {
    return std::make_unique<ConsoleSeat>(audio, room);
  }

  std::unique_ptr<GroupCallAssistant> groupAssistant(CallManager& calls) override {
    return std::make_unique<RoomAssistant>(calls);
  }

  QCoro::Task<std::optional<AiGroupJoinChoice>> askToJoin(QWidget* context) override {
    return AiGroupJoinSheet::show(context);
  }

  QWidget* answerPanel(std::function<void(AiGroupJoinChoice)> choose) override {
    AiGroupJoinSheet::Options texts;
    texts.title = tx::aiCallsLetAiAnswerTitle;
    texts.callToAction = tx::aiCallsLetAiAnswerCta;
    texts.note = tx::aiCallsLetAiAnswerNote;
    texts.onThemeSurface = true;
    return AiGroupJoinSheet::buildPanel(choose, texts);
  }

  // The assistant takes the call it was asked to answer, on the account it rang for.
  QCoro::Task<AiOneToOneAdmission> answer(AiGroupJoinChoice choice) override {
    // The adapters are locals of this coroutine and live in its frame until the awaited seating
    // ends. Handing back the task of seat() without awaiting it would destroy them while it still
    // ran. The assistant and the user each get an audio adapter of their own over the same call
    // manager.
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
  // Hands over a factory rather than a finished object.
  LayerPort<CallAssistant>::provide([] { return std::make_unique<AiCallAssistant>(); });
}
