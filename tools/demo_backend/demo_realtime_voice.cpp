/*
 * Plays a scripted spoken conversation through a fake realtime provider and answers the backend
 * paths the client uses around it. Opening the channel starts the script; a turn either replies at
 * once or first asks for a tool and then waits for the client's "response.create". A reply sends
 * its transcript in timed pieces and schedules the next turn when it is done. Every delayed step
 * goes through one helper that drops it if the channel has closed or a newer connection has
 * started, so an old conversation cannot leak into a new one.
 */
#include "demo_realtime_voice.h"

#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QJsonObject usage(int prompt, int completion, int audioOut) {
  return QJsonObject{{"input_tokens", prompt},
                     {"output_tokens", completion},
                     {"output_token_details", QJsonObject{{"audio_tokens", audioOut}}}};
}

// One turn of the script: what the user is heard to say (none: the
// assistant speaks first), the tool the reply needs, and the reply.
struct DemoTurn {
  // Empty means that no user speech is announced before the reply.
  QString heard;
  // Empty means that the reply follows at once, without a function call.
  QString tool;
  // Both spoken aloud and sent as the transcript, so the two cannot differ.
  QString reply;
};

// Plays the script on one provider: each reply is said, and the next turn
// is heard a little after it ends. A new connection starts it again.
class RealtimeScript : public QObject {
public:
  // The provider is also the QObject parent, so it deletes the script and the reference kept here
  // does not need an owner of its own.
  explicit RealtimeScript(FakeRealtimeProvider& provider) : QObject(&provider), m_provider(provider) {
    m_turns = {
        {QString(), QString(), QStringLiteral("Hello! I'm your Halvix assistant. Ask me anything, and interrupt me whenever you like.")},
        {QStringLiteral("What's the weather like in Berlin?"), QStringLiteral("get_weather"),
         QStringLiteral("It's sunny in Berlin, twenty two degrees, with a light breeze.")},
        {QStringLiteral("Great, thanks. That's all for now."), QString(), QStringLiteral("You're welcome. Talk soon!")},
    };
    provider.onOpen = {QJsonObject{{"type", "session.created"},
                                   {"session", QJsonObject{{"type", "realtime"}, {"id", "sess_demo"}}}}};
    // The generation is raised before later() is called, because later() remembers the current
    // number. Timers left from the previous connection still hold the old one and do nothing when
    // they fire.
    connect(&provider, &FakeRealtimeProvider::channelOpened, this, [this] {
      m_next = 0;
      m_waitingForTool = false;
      ++m_generation;
      later(900, [this] { playTurn(); });
    });
    // Sees the client's events. The list it returns stays empty in every branch, since the answers
    // are sent through the provider by reply(), spread over time.
    provider.react = [this](const QJsonObject& event) -> QList<QJsonObject> {
      const QString type = event.value("type").toString();
      const QJsonObject item = event.value("item").toObject();
      if (type == u"conversation.item.create" && item.value("type").toString() == u"message") {
        // A typed turn (a brief): answered in a few words.
        m_typed = item.value("content").toArray().first().toObject().value("text").toString();
      }
      // A typed message is just stored above; it is this event that asks for an answer.
      if (type != u"response.create") return {};
      // A waiting tool call comes before a typed text. playTurn() has already moved m_next on, so
      // the turn in progress is the one before it: during the weather question m_next is 2 and the
      // reply comes from m_turns[1].
      if (m_waitingForTool) {
        m_waitingForTool = false;
        reply(m_turns[m_next - 1].reply);
        return {};
      }
      if (!m_typed.isEmpty()) {
        // exchange() empties m_typed while reading it, so a second "response.create" does not
        // repeat the answer.
        reply(QStringLiteral("I heard: ") + std::exchange(m_typed, {}));
      }
      return {};
    };
  }

private:
  // Runs a step after a delay, provided the same connection is still open by then. Passing this as
  // the timer's context also cancels the step if the script is destroyed first.
  void later(int ms, std::function<void()> then) {
    const int generation = m_generation;
    QTimer::singleShot(ms, this, [this, generation, then] {
      if (generation == m_generation && m_provider.channelOpen()) then();
    });
  }

  void playTurn() {
    // After the last turn the script stays quiet until a new connection sets m_next back to 0.
    if (m_next >= m_turns.size()) return;
    const DemoTurn turn = m_turns[m_next++];
    if (!turn.heard.isEmpty()) {
      m_provider.send(QJsonObject{{"type", "input_audio_buffer.speech_started"}});
      m_provider.send(QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"},
                                  {"transcript", turn.heard}});
    }
    if (!turn.tool.isEmpty()) {
      // The model asks for the tool; the reply comes once its output is back.
      m_waitingForTool = true;
      // m_next has already been advanced, so the second turn gives "call_demo_2".
      const QString callId = QStringLiteral("call_demo_%1").arg(m_next);
      m_provider.send(QJsonObject{{"type", "response.created"}});
      m_provider.send(QJsonObject{{"type", "response.output_item.done"},
                                  {"item", QJsonObject{{"type", "function_call"},
                                                       {"call_id", callId},
                                                       {"name", turn.tool},
                                                       {"arguments", "{\"city\":\"Berlin\"}"}}}});
      // Closes the response that held just the function call; its audio count is 0 because nothing
      // was spoken.
      m_provider.send(QJsonObject{{"type", "response.done"}, {"response", QJsonObject{{"usage", usage(180, 12, 0)}}}});
      // No timer is set here: the script stays at this turn until the client sends
      // "response.create".
      return;
    }
    reply(turn.reply);
  }

  void reply(const QString& text) {
    // Speaking comes first because the timing below is taken from speechLength().
    m_provider.speak(text);
    m_provider.send(QJsonObject{{"type", "response.created"}});
    // The words come as they are said, a few at a time.
    const QStringList words = text.split(QLatin1Char(' '));
    // Spreads the words over the speech, with at least 120 ms between them: ten words in 4000 ms
    // come every 400 ms, while ten in 1000 ms would give 100 and are held to 120. The inner max
    // keeps the divisor from being zero.
    const qint64 step = std::max<qint64>(120, m_provider.speechLength().count() / std::max<qsizetype>(1, words.size()));
    for (qsizetype i = 0; i < words.size(); ++i) {
      // The space travels with the word before it and the last word has none, so the joined pieces
      // equal the full text.
      const QString piece = words[i] + (i + 1 < words.size() ? QStringLiteral(" ") : QString());
      later(int(step * i), [this, piece] {
        m_provider.send(QJsonObject{{"type", "response.output_audio_transcript.delta"}, {"delta", piece}});
      });
    }
    // For 4000 ms of speech the closing events go out at 4200 ms and the next turn starts at 6700
    // ms.
    const int done = int(m_provider.speechLength().count()) + 200;
    later(done, [this, text] {
      m_provider.send(QJsonObject{{"type", "response.output_audio_transcript.done"}, {"transcript", text}});
      m_provider.send(QJsonObject{{"type", "response.done"}, {"response", QJsonObject{{"usage", usage(240, 60, 420)}}}});
    });
    later(done + 2500, [this] { playTurn(); });
  }

  FakeRealtimeProvider& m_provider;
  QList<DemoTurn> m_turns;
  // Index of the turn to play next, so one past the turn in progress.
  int m_next = 0;
  // Number of the current connection, compared by later() to recognise outdated timers.
  int m_generation = 0;
  // True from the function call until the client's next "response.create".
  bool m_waitingForTool = false;
  QString m_typed;
};

}  // namespace

std::unique_ptr<FakeRealtimeProvider> addRealtimeVoiceDemo(FakeBackend& backend) {
  auto provider = std::make_unique<FakeRealtimeProvider>();
  // Not a leak: the script makes itself a child of the provider and is deleted with it.
  new RealtimeScript(*provider);
  backend.on("POST", "/AiPlatform/voice/realtime/session", ok(QJsonObject{{"clientSecret", "ek_demo_realtime"}}));
  backend.on("GET", "/AiPlatform/voice/realtime/tools",
             ok(QJsonObject{{"instructions", "You are the Halvix home assistant. Keep answers short."},
                            {"tools", QJsonArray{QJsonObject{{"name", "get_weather"},
                                                             {"description", "The current weather in a city."},
                                                             {"readOnlyHint", true},
                                                             {"parametersJson",
                                                              "{\"type\":\"object\",\"properties\":{\"city\":"
                                                              "{\"type\":\"string\"}},\"required\":[\"city\"]}"}}}}}));
  // The same output whatever the arguments; it agrees with the scripted reply, sunny and 22
  // degrees, so change both together.
  backend.on("POST", "/AiPlatform/voice/realtime/tool",
             ok(QJsonObject{{"ok", true}, {"output", "{\"city\":\"Berlin\",\"sky\":\"sunny\",\"celsius\":22}"}}));
  backend.on("POST", "/AiPlatform/voice/realtime/usage", ok(QJsonObject{}));
  backend.on("POST", "/AiPlatform/voice/realtime/transcript", [](const RecordedRequest& request) {
    // Echoes the room the client names, so a conversation stays in its room; without one it is
    // given "demo-room".
    const QString room = request.json().value("chatRoomId").toString();
    return ok(QJsonObject{{"chatRoomId", room.isEmpty() ? QStringLiteral("demo-room") : room}});
  });
  return provider;
}

// Works on its own copy of the settings, so the caller has to use the returned object. Values
// already present under these two keys are replaced.
QJsonObject withRealtimeVoiceSettings(QJsonObject settings, const FakeRealtimeProvider& provider) {
  settings.insert("realtimeApiHost", provider.host());
  settings.insert("realtimeStunServer", "");
  return settings;
}
