/*
 * Extends rooms that another demo owns and answers spoken turns and page questions with prepared
 * content. Spoken turns arrive over REST or over the chat hub, and both paths store the recording
 * and a ready-made reply in the shared rooms; REST returns the reply at once, while the hub sends
 * it later as an event. Text prompts are told apart by their opening words, and a page prompt is
 * parsed so that the answer can name the page's title and controls. The rooms must exist first,
 * because without them nothing is registered here.
 */
#include "demo_ai_studio.h"

#include "demo_ai_room.h"
#include "demo_voice_ai.h"
#include "support/fake_backend.h"
#include "support/fake_hub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace {

FakeReply studioOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QString daysAgo(int days) { return QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODateWithMs); }

// The room and its single exchange are dated by the same day count, so a history list and the
// opened room agree on the age.
QJsonObject pastRoom(const QString& id, int days, const QString& asked, const QString& answered) {
  return {{"id", id},
          {"server", "halvix"},
          {"model", "halvix-mini"},
          {"createdDate", daysAgo(days)},
          {"messages", QJsonArray{QJsonObject{{"sendMessage", asked}, {"receivedMessage", answered}, {"createdDate", daysAgo(days)}}}}};
}

// A spoken turn as the server stores it: the user's recording and the spoken reply.
QJsonObject spokenTurn(const QString& recording, const QString& reply) {
  return {{"sendVoiceBase64", recording},
          {"receivedMessage", "[Voice response]"},
          {"receivedVoiceBase64", reply},
          {"createdDate", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
}

// What a page question asks, read back from the prompt's sections.
QString promptLine(const QString& prompt, const QString& head) {
  // The first matching line wins and loses its head: "Title: Devices" with the head "Title: "
  // gives "Devices". Without a match the result is an empty string.
  for (const QString& line : prompt.split(u'\n'))
    if (line.startsWith(head)) return line.mid(head.size()).trimmed();
  return {};
}

QString pageAnswer(const QString& prompt) {
  const QString title = promptLine(prompt, QStringLiteral("Title: "));
  // Index -1 takes what follows the last "QUESTION" line, so the same word earlier in the prompt
  // does no harm. Without that heading the whole prompt counts as the question.
  const QString question = prompt.section(QStringLiteral("QUESTION\n"), -1).trimmed();
  static const QRegularExpression locale(QStringLiteral("\\(locale ([^)]+)\\)"));
  // A prompt without a locale leaves the code empty, which falls through to the English answer
  // below.
  const QString code = locale.match(prompt).captured(1);
  QStringList controls;
  bool inControls = false;
  // The heading opens the list and the first blank line closes it, so dashes elsewhere in the
  // prompt are not taken for controls. A line "- Save: button" adds "Save".
  for (const QString& line : prompt.split(u'\n')) {
    if (line == QLatin1String("CONTROLS ON THIS PAGE")) inControls = true;
    else if (line.isEmpty()) inControls = false;
    else if (inControls && line.startsWith(QLatin1String("- "))) controls << line.mid(2).section(u':', 0, 0);
  }
  const QString first = controls.value(0);
  if (code.startsWith(QLatin1String("ar")))
    return QStringLiteral("في صفحة **%1** يمكنك البدء من %2. اسأل عن أي عنصر تراه هنا وسأشرحه لك.")
        .arg(title, first.isEmpty() ? QStringLiteral("أعلى الصفحة") : QStringLiteral("«%1»").arg(first));
  // Both values go into one arg call, which fills them in a single pass; chained calls would also
  // replace a "%2" that happened to stand in the title.
  QString answer = QStringLiteral("On **%1**, start with %2.").arg(title, first.isEmpty() ? QStringLiteral("the top of the page")
                                                                                       : QStringLiteral("*%1*").arg(first));
  // The numbered steps need two names, so a page with one control or none gets the opening
  // sentence alone.
  if (controls.size() > 1)
    answer += QStringLiteral("\n\n1. Open %1\n2. Then use %2 to finish.").arg(controls.value(0), controls.value(1));
  answer += QStringLiteral("\n\nYou asked: \"%1\". More in [the help centre](https://halvix.example/help).").arg(question.left(80));
  return answer;
}

}  // namespace

void addAiStudioDemo(FakeBackend& backend, QObject* aiRoomDemo, FakeHub* chatHub) {
  const std::shared_ptr<DemoAiRooms> rooms = demoAiRoomsOf(aiRoomDemo);
  if (!rooms) return;
  // Earlier conversations of different ages, oldest last.
  rooms->list.append(pastRoom("demo-room-week", 6, "Which plugs were on overnight?",
                              "The kitchen plug and the hall lamp stayed on until 07:10."));
  rooms->list.append(pastRoom("demo-room-weeks", 21, "Set the heater to 21 degrees every weekday at 7",
                              "Done: the heater goes to 21° at 07:00 from Monday to Friday."));
  rooms->list.append(pastRoom("demo-room-months", 60, "How do I add a new camera?",
                              "Open Cameras, press Add camera and scan the code on its back."));

  // The spoken replies, made once at start.
  const QStringList replies = {demoSpokenWav(QStringLiteral("The living room lamp is on, and the heater is at twenty one degrees."))
                                   .toBase64(),
                               demoSpokenWav(QStringLiteral("Done. I switched off every light downstairs.")).toBase64()};
  // The counter is shared because the lambda is copied into both handlers: a REST turn followed by
  // a hub turn gets reply 0 and then reply 1, and the third turn starts again at 0.
  auto next = std::make_shared<int>(0);
  const auto reply = [replies, next] { return replies.at((*next)++ % replies.size()); };

  backend.on("POST", "/VoiceChat/processJson", [rooms, reply](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    QString id = body.value("chatRoomId").toString();
    // A turn without a room gets a fresh id, which is returned below so that the client can send
    // its next turn to the same room.
    if (id.isEmpty()) id = rooms->newId();
    const QString spoken = reply();
    rooms->append(id, spokenTurn(body.value("audioBase64").toString(), spoken));
    return studioOk(QJsonObject{{"chatRoomId", id}, {"audioBase64", spoken}});
  });

  if (FakeHub* hub = chatHub) {
    hub->onInvoke(QStringLiteral("SendVoice"), [hub, rooms, reply](const QJsonArray& args) {
      // The recording is argument 0 and the room id argument 2. Unlike the REST route, this one
      // uses the id as it comes.
      const QString id = args.at(2).toString();
      const QString spoken = reply();
      rooms->append(id, spokenTurn(args.at(0).toString(), spoken));
      // The spoken reply follows as the room's voice event.
      QTimer::singleShot(900, hub, [hub, id, spoken] {
        // Runs 900 ms after the turn was stored, so the room already holds the reply the event
        // announces. The hub is the timer's context object, so a destroyed hub cancels the pending
        // event.
        hub->sendEvent(QStringLiteral("ReceiveVoice"), QJsonArray{QJsonObject{{"chatRoomId", id}, {"audio", spoken}}});
      });
      return HubAnswer::ok();
    });
  }

  backend.on("POST", "/AiPlatform/chat", [](const RecordedRequest& r) {
    const QString message = r.json().value("message").toString();
    // The opening words are the only mark of a page question; if the client's prompt starts
    // differently, the general answer is given instead.
    const bool page = message.startsWith(QLatin1String("You are the in-app assistant of"));
    const QString text = page ? pageAnswer(message)
                              : QStringLiteral("Here is what I know about \"%1\": everything looks fine.").arg(message);
    return studioOk(QJsonObject{{"outcome", "Success"}, {"text", text}, {"model", "halvix-mini"}, {"provider", "halvix"},
                                {"creditsCharged", 1}});
  });
}
