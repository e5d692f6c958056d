// Calls an AI asks for: who the words name among the user's own
// connections, ringing exactly the person the user approved, the assistant's
// own spoken calls placed only as confirmed, and answering or hanging up.

#include "core/voice_assist/app_action_executors.h"

#include "support/device_screen_world.h"
#include "support/run_task.h"

#include "features/calls/services/call_manager.h"
#include "core/shared/services/app_data_cache.h"
#include "core/voice_assist/ai_spoken_call.h"
#include "core/voice_assist/call_action_executors.h"
#include "core/voice_assist/call_action_port.h"
#include "core/voice_assist/call_target_resolver.h"
#include "core/services/connections/connections_api.h"
#include "platform/permission_adapter.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Follows a call an AI asks for, from the words that name a person to the request that rings them.
// The target tests hand lists straight to CallTargetResolver. The fixture tests go through the
// registry, where a scripted confirmation writes the approved id or plan into the context and
// RecordingCallPort notes what was dialled; an approval that does not fit the person the words
// name must end in a refusal. SpokenCalls adds the assistant's own calls, which take two server
// steps: confirm returns an approval id, and place sends it back.
ConnectionUser person(const char* id, const char* first, const char* last, const char* email = nullptr,
                      const char* handle = nullptr) {
  ConnectionUser user;
  user.userId = QString::fromUtf8(id);
  if (first) user.firstName = QString::fromUtf8(first);
  if (last) user.lastName = QString::fromUtf8(last);
  if (email) user.email = QString::fromUtf8(email);
  if (handle) user.accountName = QString::fromUtf8(handle);
  return user;
}

// Folds a resolution into one text so that a table row can name the whole outcome. The target is
// read only when the status is resolved, and candidates keep their order: "ambiguous Sam Reed|Sam
// Ortiz".
QString describe(const CallTargetResolution& r) {
  switch (r.status) {
    case CallTargetStatus::resolved: return "resolved " + r.target->userId;
    case CallTargetStatus::self: return QStringLiteral("self");
    case CallTargetStatus::ambiguous: return "ambiguous " + r.candidates.join(u'|');
    case CallTargetStatus::notFound: break;
  }
  return QStringLiteral("not found");
}

}  // namespace

TEST(CallTargets, WordsResolveToOneOwnConnectionOrSayWhyNot) {
  // The list includes the user's own entry, u1. The test passes the own id as "U1", so that entry
  // has to be dropped whatever the case of the id, or "own" would find it.
  const QList<ConnectionUser> people = {
      person("u-mina", "Mina", "Karimi", "mina@example.com", "minak"),
      person("u-wife", "Wife", nullptr),
      person("u-sam1", "Sam", "Reed"),
      person("u-sam2", "Sam", "Ortiz"),
      person("u-ali", "علی", "رضایی"),
      person("u1", "Own", "Account"),
      person("", "Nobody", "Blank"),
      person("u-anna", "Anna", "Maria Lopez"),
  };
  struct Case {
    const char* target;
    const char* expected;
  };
  // A name is matched on the cleaned text as a whole. "Sam Ortiz!" loses its mark and equals one
  // display name, while "sam" fits two first names and must not be settled by picking one. In "my
  // wife please" both outer words go and "wife" is left.
  const std::vector<Case> cases = {
      {"U-MINA", "resolved u-mina"},                 // the id, any case
      {"mina@example.com", "resolved u-mina"},       // e-mail
      {"@minak", "resolved u-mina"},                 // handle with @
      {"minak", "resolved u-mina"},                  // and without
      {"Mina Karimi", "resolved u-mina"},            // display name
      {"karimi", "resolved u-mina"},                 // last name
      {"my wife please", "resolved u-wife"},         // fillers at both ends
      {"please wife", "not found"},                  // a leading "please" stays
      {"sam", "ambiguous Sam Reed|Sam Ortiz"},       // two first names
      {"Sam Ortiz!", "resolved u-sam2"},             // punctuation out
      {"علی", "resolved u-ali"},                     // Arabic letters stay
      {"maria lopez", "resolved u-anna"},            // a run of the words
      {"lopez maria", "not found"},                  // not in that order
      {"own", "not found"},                          // the user is never a candidate
      {"nobody", "not found"},                       // an entry without an id is dropped
      {"the", "not found"},                          // nothing left after the fillers
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(CallTargetResolver::matchAgainst(QString::fromUtf8(c.target), people, "U1")).toStdString(),
              c.expected)
        << c.target;

  QList<ConnectionUser> many;
  // Makes seven people, u-jo0 to u-jo6, with the same first name. The temporary byte array lives
  // to the end of the statement, and person copies the text into a QString before that.
  for (int i = 0; i < 7; ++i) many.append(person(QByteArray("u-jo").append(char('0' + i)).constData(), "Jo", nullptr));
  const CallTargetResolution crowd = CallTargetResolver::matchAgainst("jo", many, "u1");
  EXPECT_EQ(crowd.status, CallTargetStatus::ambiguous);
  // The list of candidates is cut at maxCandidates, but the status stays ambiguous: seven matches
  // never shrink to a single choice.
  EXPECT_EQ(crowd.candidates.size(), CallTargetResolver::maxCandidates);
}

TEST(CallTargets, SelfWordsTheOwnIdAndTheOwnNameMeanTheUser) {
  struct Case {
    const char* target;
    const char* name;
    bool self;
  };
  // The first name alone is enough for "robin" and Robin Hale, but "al" is not taken for Al Green.
  // An empty target is nobody, even when the user's name is empty too and the two texts would be
  // equal. Case and outer spaces do not matter, as " My Other Devices " and "U1" show.
  const std::vector<Case> cases = {
      {"me", "", true},           {" My Other Devices ", "", true}, {"خودم", "", true},
      {"أنا", "", true},          {"U1", "", true},                 {"Robin Hale", "Robin Hale", true},
      {"robin", "Robin Hale", true}, {"al", "Al Green", false},    {"Sam", "Robin Hale", false},
      {"", "", false},            {"my wife", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallTargetResolver::isSelfTarget(QString::fromUtf8(c.target), "u1", QString::fromUtf8(c.name)), c.self)
        << c.target;
}

namespace {

// A call port that rings nobody: each request is written down, and the phase set by the test
// decides what the port reports. Starting or ending a call does not move the phase, so a test has
// to set it for every situation it needs.
class RecordingCallPort final : public ActionCallPort {
public:
  CallPhase phase() override { return currentPhase; }
  // An incoming call that still rings is not live. Hanging up must work in that phase as well, so
  // it cannot be decided by this answer alone.
  bool isCallLive() override {
    return currentPhase == CallPhase::calling || currentPhase == CallPhase::connecting ||
           currentPhase == CallPhase::inCall;
  }
  bool isVideoCall() override { return video; }
  QCoro::Task<> startCall(QString userId, bool withVideo, bool aiOnBehalf) override {
    // Thrown before the call is noted, so a failed start leaves dialled as it was. In a coroutine
    // the exception reaches the caller when the task is awaited.
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    dialled.append({userId, withVideo, aiOnBehalf});
    co_return;
  }
  QCoro::Task<> acceptCall(bool withVideo) override {
    accepted.append(withVideo);
    co_return;
  }
  QCoro::Task<> endCall() override {
    ++ended;
    co_return;
  }
  void expandCall() override { ++expanded; }

  struct Dial {
    QString userId;
    bool video;
    bool aiOnBehalf;
  };
  CallPhase currentPhase = CallPhase::idle;
  bool video = false;
  // Empty means that starting a call works; other text makes startCall throw it.
  QString failure;
  QList<Dial> dialled;
  QList<bool> accepted;
  int ended = 0;
  int expanded = 0;
};

class CallActions : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    installAppActionExecutors(registry);
    auto owned = std::make_unique<RecordingCallPort>();
    // AppRoot takes over ownership of the port in the next line, so the plain pointer is kept
    // first. It is valid only as long as this port stays installed.
    calls = owned.get();
    AppRoot::current().setPort<ActionCallPort>(std::move(owned));
  }

  static QJsonObject entry(const char* id, const char* first, const char* last) {
    return QJsonObject{{"user", QJsonObject{{"userId", id}, {"firstName", first}, {"lastName", last}}}};
  }
  // The key ends in the signed-in user's id. ASSERT_TRUE leaves only this helper when the write
  // fails; the test itself carries on.
  void cacheConnections(const QJsonObject& document) {
    ASSERT_TRUE(taskResult(AppDataCache::instance().writeJson("connections:u1", document)));
  }
  void serveConnections(const QJsonArray& list) {
    // The list sits in a data field inside the data of the reply, unlike the cached document with
    // its connected, incoming and outgoing lists.
    backend.on("GET", "/connections/list",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"data", list}}}}));
  }
  // Sam Reed and Mina Karimi; Mina is in two lists.
  void cacheFriends() {
    cacheConnections(QJsonObject{{"connected", QJsonArray{entry("u-sam", "Sam", "Reed"), entry("u-mina", "Mina", "Karimi")}},
                                 {"incoming", QJsonArray{}},
                                 {"outgoing", QJsonArray{entry("u-mina", "Mina", "Karimi")}}});
  }

  // Performs with a confirmation that approves `approvedId` (none: approves nothing in particular).
  ClientActionResult perform(const QString& name, const QJsonObject& args, std::optional<QString> approvedId = std::nullopt,
                             HvActionSurface surface = HvActionSurface::background) {
    ActionContext context;
    // On this road the registry asks before it places, answers or ends a call, so these requests
    // go through the confirmation below.
    context.road = ActionRoad::aiHub;
    context.surface = surface;
    // The callback always says yes and only the approved id varies. A failure seen by the tests
    // therefore comes from the executor's own checks, not from a refused dialog.
    AppActionRegistry::Confirm confirm = [approvedId](const HvAction&, const QJsonObject&,
                                                      ActionContext& ctx) -> QCoro::Task<bool> {
      ctx.approvedCallTargetId = approvedId;
      co_return true;
    };
    return taskResult(registry.perform(name, args, confirm, context));
  }
  static QString code(const ClientActionResult& result) {
    return result.value ? result.value->toObject().value("error").toString() : QString();
  }

  AppActionRegistry registry;
  // Borrowed from AppRoot, not owned. A test that replaces the port has to clear this pointer too.
  RecordingCallPort* calls = nullptr;
};

}  // namespace

TEST_F(CallActions, ConnectionsComeFromTheCacheOnceEachElseFromTheServer) {
  cacheFriends();
  // Mina is cached as connected and as outgoing. Without merging by person she would count twice
  // and the answer would be ambiguous.
  EXPECT_EQ(describe(taskResult(CallTargetResolver::resolve("mina"))), "resolved u-mina")
      << "one person in two lists is counted once";
  EXPECT_TRUE(backend.requestsTo("/connections/list").isEmpty());

  // An empty cached list does not settle the matter: the server is asked next, and only for
  // connected people.
  cacheConnections(QJsonObject{{"connected", QJsonArray{}}});
  serveConnections(QJsonArray{QJsonObject{{"connectionId", "c1"}, {"user", QJsonObject{{"userId", "u-lee"}, {"firstName", "Lee"}}}}});
  EXPECT_EQ(describe(taskResult(CallTargetResolver::resolve("Lee"))), "resolved u-lee");
  const QList<RecordedRequest> asked = backend.requestsTo("/connections/list");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].query.queryItemValue("type"), "connected");

  backend.on("GET", "/connections/list", failure(500));
  // Lee was found a moment ago and is not found now, so the earlier server list is not used as a
  // fallback. A failing server reads as "not found" and does not throw.
  EXPECT_EQ(describe(taskResult(CallTargetResolver::resolve("Lee"))), "not found");
  // Words for the user need no list, so they still resolve while the server fails.
  EXPECT_EQ(describe(taskResult(CallTargetResolver::resolve("me"))), "self");
}

TEST_F(CallActions, LookupAnswersWhoWouldBeRungAndDialsNobody) {
  cacheFriends();
  struct Case {
    const char* query;
    QJsonObject expected;
  };
  // Each answer repeats the query and has a status. Only a resolved one carries an id and a name;
  // the others carry a message that tells the model what to do instead.
  const std::vector<Case> cases = {
      {"sam", QJsonObject{{"status", "resolved"}, {"query", "sam"}, {"userId", "u-sam"}, {"displayName", "Sam Reed"}}},
      {"zed", QJsonObject{{"status", "not_found"},
                          {"query", "zed"},
                          {"message", "No saved contact matches. Tell the user plainly; do not invent a contact and do "
                                      "not try to call this name."}}},
      {"me", QJsonObject{{"status", "self"},
                         {"query", "me"},
                         {"message", "That is the user themselves. To ring their own other devices, call start_call "
                                     "with target \"me\"."}}},
  };
  for (const Case& c : cases) {
    const ClientActionResult result = perform("lookup_contact", QJsonObject{{"query", c.query}});
    // Finding nobody is a valid answer, so ok is true for all three rows and the status makes the
    // difference.
    EXPECT_TRUE(result.ok) << c.query;
    EXPECT_EQ(result.value.value_or(QJsonValue()), QJsonValue(c.expected)) << c.query;
  }
  // Two spaces are a valid string for the argument check, so the executor is the one to refuse a
  // blank query, which gives the "failed: Invalid argument(s)" wording.
  EXPECT_EQ(perform("lookup_contact", QJsonObject{{"query", "  "}}).error,
            "lookup_contact failed: Invalid argument(s): query is required");
  EXPECT_TRUE(calls->dialled.isEmpty());
}

TEST_F(CallActions, OnlyTheApprovedPersonIsEverDialled) {
  cacheFriends();
  struct Case {
    const char* what;
    const char* target;
    std::optional<QString> approved;
    CallPhase phase;
    const char* error;  // null: placed
  };
  // The words are resolved again after the approval, and both ids have to agree: "Sam" gives
  // u-sam, so an approval for u-mina is a mismatch. "Zed" with an approval is a mismatch as well
  // and becomes "contact_not_found" only without one. The last two rows carry the right approval,
  // so it is the phase alone that stops them.
  const std::vector<Case> cases = {
      {"approved and resolved", "Sam", QStringLiteral("u-sam"), CallPhase::idle, nullptr},
      {"approved someone else", "Sam", QStringLiteral("u-mina"), CallPhase::idle, "approval_mismatch"},
      {"approved nobody", "Sam", std::nullopt, CallPhase::idle, "approval_mismatch"},
      {"approved, contact gone", "Zed", QStringLiteral("u-sam"), CallPhase::idle, "approval_mismatch"},
      {"not found", "Zed", std::nullopt, CallPhase::idle, "contact_not_found"},
      {"already on a call", "Sam", QStringLiteral("u-sam"), CallPhase::inCall, "call_in_progress"},
      {"still ringing out", "Sam", QStringLiteral("u-sam"), CallPhase::calling, "call_in_progress"},
  };
  for (const Case& c : cases) {
    // All rows share one port, so the list is emptied first; otherwise the call placed in the
    // first row would count against the later ones.
    calls->dialled.clear();
    calls->currentPhase = c.phase;
    const ClientActionResult result =
        perform("start_call", QJsonObject{{"target", c.target}, {"mode", "video"}}, c.approved);
    if (!c.error) {
      EXPECT_TRUE(result.ok) << c.what << " " << result.error.value_or("").toStdString();
      // ASSERT guards the index below and also fails if one request rings twice.
      ASSERT_EQ(calls->dialled.size(), 1) << c.what;
      EXPECT_EQ(calls->dialled[0].userId, "u-sam");
      EXPECT_TRUE(calls->dialled[0].video);
      // The port is told that an AI asked for this call.
      EXPECT_TRUE(calls->dialled[0].aiOnBehalf);
      EXPECT_EQ(result.value->toObject().value("outcome"), "call_placed_and_ringing");
      continue;
    }
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_EQ(result.error.value_or(""), c.error) << c.what;
    // A refusal states placed as false in its value, so the model does not have to infer from the
    // error that nobody was rung.
    EXPECT_EQ(result.value->toObject().value("placed"), QJsonValue(false)) << c.what;
    EXPECT_TRUE(calls->dialled.isEmpty()) << c.what;
  }
}

TEST_F(CallActions, APlacedCallSaysTheUserTalksAndBringsTheConsoleForwardFromAChatScreen) {
  cacheFriends();
  const ClientActionResult result = perform("start_call", QJsonObject{{"target", "Sam"}, {"message", "I'm late"}},
                                            QStringLiteral("u-sam"), HvActionSurface::aiChatPage);
  ASSERT_TRUE(result.ok);
  const QJsonObject answer = result.value->toObject();
  // The count catches a key that is added or dropped, even one whose value is not looked at below.
  EXPECT_EQ(answer.keys().size(), 15);
  EXPECT_EQ(answer.value("whoSpeaks"), "user");
  EXPECT_EQ(answer.value("surface"), "ai_chat_page");
  EXPECT_EQ(answer.value("openedUi"), true);
  EXPECT_EQ(answer.value("userMessageShownToUser"), "I'm late");
  // The sentence uses the contact's display name, "Sam Reed", not the word "Sam" that was asked
  // for.
  EXPECT_EQ(answer.value("tellTheUser"), "The call to Sam Reed is ringing on your phone now — please speak when they answer.");
  EXPECT_EQ(calls->expanded, 1);

  (void)perform("start_call", QJsonObject{{"target", "Sam"}}, QStringLiteral("u-sam"));
  EXPECT_EQ(calls->expanded, 1) << "a background request opens nothing";
}

TEST_F(CallActions, AStartThatFailsIsReportedAsNotPlaced) {
  cacheFriends();
  struct Case {
    const char* target;
    const char* approved;
    // The id that has to be dialled. "me" rings the user's own id, u1, and needs an approval for
    // exactly that id.
    const char* rung;
  };
  // The user's own other devices, then a contact.
  for (const Case& c : {Case{"me", "u1", "u1"}, Case{"Sam", "u-sam", "u-sam"}}) {
    // The round before ends with a failure text set, which would make this first start throw.
    calls->failure.clear();
    calls->dialled.clear();
    ClientActionResult result = perform("start_call", QJsonObject{{"target", c.target}}, QString::fromUtf8(c.approved));
    EXPECT_TRUE(result.ok) << c.target << " " << result.error.value_or("").toStdString();
    ASSERT_EQ(calls->dialled.size(), 1) << c.target;
    EXPECT_EQ(calls->dialled[0].userId, c.rung);

    calls->failure = QStringLiteral("calls are not available in this build");
    // The request and the approval are the same as before, so only the port's exception can make
    // the difference. The model gets the fixed code call_failed, and the text of the exception
    // goes into the message.
    result = perform("start_call", QJsonObject{{"target", c.target}}, QString::fromUtf8(c.approved));
    EXPECT_FALSE(result.ok) << c.target;
    EXPECT_EQ(result.error.value_or(""), "call_failed") << c.target;
    EXPECT_EQ(result.value->toObject().value("placed"), QJsonValue(false)) << c.target;
    EXPECT_EQ(result.value->toObject().value("message"), "calls are not available in this build") << c.target;
  }

  calls->failure.clear();
  calls->dialled.clear();
  // Ringing one's own devices is no exception: without an approved id it is a mismatch too, and
  // nothing is dialled.
  const ClientActionResult unapproved = perform("start_call", QJsonObject{{"target", "me"}});
  EXPECT_EQ(unapproved.error.value_or(""), "approval_mismatch");
  EXPECT_TRUE(calls->dialled.isEmpty());
}

TEST_F(CallActions, AnsweringNeedsARingingCallAndHangingUpNeedsAnyCall) {
  struct Case {
    const char* action;
    CallPhase phase;
    const char* error;
  };
  // Answering needs a call that rings, and being in a call is not enough. Hanging up works while
  // calling out and while ringing, and fails only when idle.
  const std::vector<Case> cases = {
      {"answer_call", CallPhase::ringing, nullptr},
      {"answer_call", CallPhase::inCall, "answer_call failed: Bad state: no incoming call to answer"},
      {"answer_call", CallPhase::idle, "answer_call failed: Bad state: no incoming call to answer"},
      {"end_call", CallPhase::calling, nullptr},
      {"end_call", CallPhase::ringing, nullptr},
      {"end_call", CallPhase::idle, "end_call failed: Bad state: no call in progress"},
  };
  // Set to true so that the flag handed to acceptCall can be told from a default of false.
  calls->video = true;
  for (const Case& c : cases) {
    calls->currentPhase = c.phase;
    const ClientActionResult result = perform(c.action, {});
    EXPECT_EQ(result.ok, c.error == nullptr) << c.action;
    if (c.error) EXPECT_EQ(result.error.value_or(""), c.error) << c.action;
    else EXPECT_EQ(*result.value, QJsonValue(true)) << c.action;
  }
  // The list has one entry because only the ringing row got through; the two refused rows never
  // reached the port.
  EXPECT_EQ(calls->accepted, QList<bool>{true}) << "answered with the call's own video flag";
  // Two of the three end_call rows have a call to end; the idle one must not reach the port.
  EXPECT_EQ(calls->ended, 2);
}

namespace {

// Says no to every permission question.
class RefusingPermissions final : public PermissionAdapter {
public:
  QCoro::Task<PermissionState> status(AppPermission) override { co_return PermissionState::denied; }
  QCoro::Task<PermissionState> request(AppPermission) override { co_return PermissionState::denied; }
  QCoro::Task<> openAppSettings() override { co_return; }
};

}  // namespace

TEST_F(CallActions, AnsweringThroughTheCallManagerIsReportedOnlyWhenTheCallWasTaken) {
  // Removes the recording port, so that answering now works on the CallManager. This also destroys
  // the object calls points to, which is why the pointer is cleared next.
  AppRoot::current().setPort<ActionCallPort>(nullptr);
  calls = nullptr;
  CallManager& manager = CallManager::instance();
  manager.setCallState(CallPhase::ringing, QStringLiteral("u-sam"));
  // The ringing phase alone is not enough: the manager must also hold the offer of the caller, and
  // it is set only further down.
  EXPECT_EQ(perform("answer_call", {}).error.value_or(""), "answer_call failed: Bad state: no incoming call to answer")
      << "ringing with no offer held";

  // The call manager refuses to answer without the microphone, and says so only on screen.
  PermissionAdapter::setInstance(std::make_unique<RefusingPermissions>());
  manager.setPendingIncoming(PendingCallOffer{false, QStringLiteral("u-sam"), QStringLiteral("call-1"),
                                              QStringLiteral("v=0"), QStringLiteral("offer")});
  const ClientActionResult refused = perform("answer_call", {});
  EXPECT_FALSE(refused.ok);
  // Accepting comes back without an exception even when the microphone is denied. The executor
  // therefore has to look at whether the call was really taken before it reports success.
  EXPECT_EQ(refused.error.value_or(""), "answer_call failed: Bad state: the call was not answered");
  EXPECT_FALSE(manager.isCallLive());

  // The permission adapter and the call manager are shared by the whole process, so the refusing
  // adapter, the pending offer and the ringing phase are cleared for the tests that follow.
  PermissionAdapter::setInstance(nullptr);
  manager.setPendingIncoming(std::nullopt);
  manager.setCallState(CallPhase::idle, QString());
}

TEST(CallTargets, TheAssistantIsNamedInManyWays) {
  for (const char* name : {"Halvix AI", "halvix", "the assistant", "AI", "دستیار"})
    EXPECT_TRUE(namesTheAssistant(QString::fromUtf8(name))) << name;
  // The text has to name the assistant as a whole: "my AI friend" contains "AI" and still means a
  // person.
  for (const char* name : {"Sam", "my AI friend", ""}) EXPECT_FALSE(namesTheAssistant(QString::fromUtf8(name))) << name;
}

namespace {

// Adds the server side of the assistant's own calls to the call fixture, which keeps supplying the
// cached contacts and the registry. A test has to register its reply before the request it is
// meant for.
class SpokenCalls : public CallActions {
protected:
  // A full approval with id, message and line. The message can be replaced, because a blank one
  // must void the approval.
  static FakeReply approval(const char* message = "3 minutes, about 0.40 EUR") {
    return FakeReply::json(QJsonObject{{"success", true},
                                       {"data", QJsonObject{{"approvalId", "ap-1"}, {"message", message}, {"lineId", "line-7"}}}});
  }
  AiSpokenCallPlan prepare(const QJsonObject& args) { return taskResult(AiSpokenCall::prepare(args)); }
  static QJsonObject bodyOf(const RecordedRequest& request) { return QJsonDocument::fromJson(request.body).object(); }
};

}  // namespace

TEST_F(SpokenCalls, PreparingRefusesWhatCannotBeRungBeforeAskingTheServer) {
  cacheConnections(QJsonObject{{"connected", QJsonArray{entry("u-sam1", "Sam", "Reed"), entry("u-sam2", "Sam", "Ortiz")}}});
  struct Case {
    QJsonObject args;
    const char* code;
    const char* detail;
  };
  // All rows have a reason, so only the destination can be at fault. The userId field is also
  // matched as words: "sam" fits two cached people, and both names come back in detail so that the
  // model can ask which one is meant. Giving a contact and a number together is refused; neither
  // is given preference.
  const std::vector<Case> cases = {
      {QJsonObject{{"userId", "u-sam1"}, {"phoneNumber", "+447700900123"}, {"reason", "x"}}, "ambiguous_destination", nullptr},
      {QJsonObject{{"reason", "x"}}, "no_destination", nullptr},
      {QJsonObject{{"userId", "sam"}, {"reason", "x"}}, "contact_ambiguous", "Sam Reed, Sam Ortiz"},
      {QJsonObject{{"userId", "zed"}, {"reason", "x"}}, "contact_not_found", nullptr},
  };
  for (const Case& c : cases) {
    const AiSpokenCallPlan plan = prepare(c.args);
    EXPECT_FALSE(plan.ok()) << c.code;
    EXPECT_EQ(plan.reasonCode.value_or(""), c.code);
    // An unset detail is read as empty, so rows without one check that nothing was added.
    EXPECT_EQ(plan.detail.value_or(""), c.detail ? c.detail : "") << c.code;
  }
  // None of the four requests may reach the server: these refusals are decided on the device.
  EXPECT_TRUE(backend.requestsTo("/api/AiCall/confirm").isEmpty());
  EXPECT_EQ(AiSpokenCall::refusalBriefForModel("contact_ambiguous", QStringLiteral("Sam Reed, Sam Ortiz")),
            "More than one saved contact matches (Sam Reed, Sam Ortiz). Nothing was called. ASK which one they mean — "
            "never pick one.");
}

TEST_F(SpokenCalls, TheServerIsAskedWithTheObjectiveAndAnEmptyMessageIsNoApproval) {
  cacheFriends();
  backend.on("POST", "/api/AiCall/confirm", approval());
  // The reason is trimmed, and mustSay loses its empty and null entries, so four items become
  // "late" and "sorry". The label "my friend" gives way to the saved name, so the user and the
  // server see who will really be rung.
  const AiSpokenCallPlan plan = prepare(QJsonObject{{"userId", "u-sam"},
                                                    {"reason", " Ask about Friday "},
                                                    {"mustSay", QJsonArray{"late", "", QJsonValue(), "  sorry  "}},
                                                    {"calleeLabel", "my friend"}});
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan.whoLabel, "Sam Reed");
  EXPECT_TRUE(plan.contactBacked);
  const QList<RecordedRequest> asked = backend.requestsTo("/api/AiCall/confirm");
  ASSERT_EQ(asked.size(), 1);
  // The body is compared as text, so the order of the keys counts as well. A QJsonObject writes
  // its keys sorted, so building the body from one would change this text.
  EXPECT_EQ(asked[0].body, R"({"transport":"server","reason":"Ask about Friday","mustSay":["late","sorry"],)"
                           R"("calleeLabel":"Sam Reed","calleeUserId":"u-sam","language":"en-GB","callPurpose":"service"})");

  // The reply still has an approval id, but a message of spaces gives the user nothing to agree
  // to, so the plan must not be ok.
  backend.on("POST", "/api/AiCall/confirm", approval("  "));
  const AiSpokenCallPlan empty = prepare(QJsonObject{{"phoneNumber", "+447700900123"}, {"reason", "Book a table"}});
  EXPECT_FALSE(empty.ok());
  EXPECT_EQ(empty.whoLabel, "+447700900123");
  // A phone number goes out with the transport "pstn", where the contact above had "server".
  // last() picks this request, since the recorded ones add up over the test.
  EXPECT_EQ(bodyOf(backend.requestsTo("/api/AiCall/confirm").last()).value("transport"), "pstn");

  // A reply without an approval but with a decision hands its reason code on unchanged. When the
  // request itself fails, as with the 503 below, there is no such code and a fixed one is used.
  backend.on("POST", "/api/AiCall/confirm",
             FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"decision", QJsonObject{{"reasonCode", "no_credits"}}}}}}));
  EXPECT_EQ(prepare(QJsonObject{{"phoneNumber", "+447700900123"}, {"reason", "x"}}).reasonCode.value_or(""), "no_credits");
  backend.on("POST", "/api/AiCall/confirm", failure(503));
  EXPECT_EQ(prepare(QJsonObject{{"phoneNumber", "+447700900123"}, {"reason", "x"}}).reasonCode.value_or(""),
            "confirmation_unavailable");
}

TEST_F(SpokenCalls, OnlyTheConfirmedPlanIsPlacedAndItsOutcomeToldAsItIs) {
  cacheFriends();
  backend.on("POST", "/api/AiCall/confirm", approval());
  // Prepared once and used for every row, so each place request must carry the ids from this one
  // confirmation.
  const AiSpokenCallPlan plan = prepare(QJsonObject{{"userId", "u-sam"}, {"reason", "Ask about Friday"}});
  ASSERT_TRUE(plan.ok());

  struct Case {
    const char* what;
    QJsonObject answer;  // null: the request fails
    bool ok;
    // Kept apart from ok, because a call can be accepted by the server without a phone ringing.
    bool placed;
    const char* error;
  };
  // In these rows placed follows accepted, while ok also needs ringing. The second row is accepted
  // but rings nobody, so placed is true, ok is false and an error says why. A reason code from the
  // server is passed on as it is, and a failed request becomes "place_unreachable".
  const std::vector<Case> cases = {
      {"ringing", QJsonObject{{"accepted", true}, {"callId", "c-1"}, {"ringing", true}, {"decision", QJsonObject{{"maxSecondsAllowed", 180}}}}, true, true, nullptr},
      {"authorised, nobody rang", QJsonObject{{"accepted", true}, {"callId", "c-2"}, {"ringing", false}}, false, true, "ring_bridge_not_configured"},
      {"refused", QJsonObject{{"accepted", false}, {"reasonCode", "kill_switch"}}, false, false, "kill_switch"},
      {"unreachable", QJsonObject{}, false, false, "place_unreachable"},
  };
  for (const Case& c : cases) {
    backend.on("POST", "/api/AiCall/place",
               c.answer.isEmpty() ? failure(502) : FakeReply::json(QJsonObject{{"success", true}, {"data", c.answer}}));
    ActionContext context;
    context.road = ActionRoad::aiHub;
    // Holds the plan by reference, which is fine because the plan outlives the loop and each
    // request is finished within its own round.
    AppActionRegistry::Confirm confirm = [&plan](const HvAction&, const QJsonObject&, ActionContext& ctx) -> QCoro::Task<bool> {
      // The plan reaches the executor through the context as JSON. The same name among the
      // arguments would be rejected before anything ran.
      ctx.aiSpokenCallPlan = plan.toJson();
      co_return true;
    };
    const ClientActionResult result = taskResult(registry.perform(
        "start_ai_phone_call", QJsonObject{{"userId", "u-sam"}, {"reason", "Ask about Friday"}}, confirm, context));
    EXPECT_EQ(result.ok, c.ok) << c.what;
    const QJsonObject value = result.value.value_or(QJsonValue()).toObject();
    EXPECT_EQ(value.value("placed"), QJsonValue(c.placed)) << c.what;
    // Only the ringing row has no error. Its limit of 180 comes from maxSecondsAllowed in the
    // server's decision and is returned as maxSeconds.
    if (c.error) EXPECT_EQ(result.error.value_or(""), c.error) << c.what;
    else EXPECT_EQ(value.value("maxSeconds"), 180) << c.what;
    const QJsonObject sent = bodyOf(backend.requestsTo("/api/AiCall/place").last());
    // The approval id and the line id come from the confirm reply, so the server can tie this call
    // to what the user agreed to. They are sent in the failing rows as well.
    EXPECT_EQ(sent.value("approvalId"), "ap-1") << c.what;
    EXPECT_EQ(sent.value("calleeUserId"), "u-sam") << c.what;
    EXPECT_EQ(sent.value("lineId"), "line-7") << c.what;
  }

  // The requests of the rows above stay recorded, so the count is taken now and has to be the same
  // afterwards.
  const qsizetype placedBefore = backend.requestsTo("/api/AiCall/place").size();
  const ClientActionResult unconfirmed =
      perform("start_ai_phone_call", QJsonObject{{"userId", "u-sam"}, {"reason", "Ask about Friday"}});
  // The helper's callback says yes but writes no plan into the context. A bare yes is not enough
  // to place a spoken call, and the place endpoint is not contacted.
  EXPECT_EQ(unconfirmed.error.value_or(""), "approval_required");
  EXPECT_EQ(backend.requestsTo("/api/AiCall/place").size(), placedBefore);
}
