/*
 * Reads a sentence, picks the socket or device whose name it covers best, and either reports the
 * stored status or sends a switch command. Text is cut, tokenised and mapped to canonical words,
 * and the same mapping is applied to names, so both sides compare alike. A switch goes through
 * loadDevices, matching, ensureConnected and then routeToggle once per socket, whose outcomes are
 * folded into one spoken result. The device list, its name-token cache and the waiting switches
 * are shared members that can change whenever a coroutine is suspended. Code that resumes
 * therefore checks a QPointer to the service before touching them.
 */
#include "core/local_ai/iot_command_service.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/devices/device_hub_switch.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// These answers are shared by several paths, so the same kind of failure sounds the same whichever
// entry point was used.
const QString kFailed = QStringLiteral("That command failed. Please try again.");
const QString kNoDevices = QStringLiteral("I could not find any devices on your account.");
const QString kNotFound =
    QStringLiteral("I could not find that device. Say \"what can I control\" to hear the list.");

QString iotStateWord(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// The separator keeps pairs of ids apart: without it, "a" with "bc" and "ab" with "c" would share
// one key. Every access to m_pending builds its key here, so the format can change in this one
// place.
QString iotSocketKey(const QString& deviceId, const QString& socketId) { return deviceId + QChar(0x1f) + socketId; }

// A blank socket name falls back to the device name, so an answer never has a gap where the name
// belongs.
QString iotSocketLabel(const ExtensionModel& device, const SocketModel& socket) {
  return socket.name.trimmed().isEmpty() ? device.deviceName : socket.name;
}

// Only names are filtered by this list; the spoken tokens keep these words. A name made up
// entirely of them has no tokens left, gets coverage 0 and can't be matched.
bool iotIsStopWord(const QString& token) {
  static const QSet<QString> words = [] {
    QSet<QString> set;
    for (const char* word : {"turn", "switch", "power", "please", "the", "a", "an", "my", "your", "to",
                             "on", "off", "is", "are", "it", "that", "and", "all", "of", "status",
                             "state", "what", "whats", "can", "i", "do", "set", "make", "put", "get",
                             "show", "tell", "me", "for", "in", "at", "how", "hows"})
      set.insert(QString::fromLatin1(word));
    return set;
  }();
  return words.contains(token);
}

// Expects a character that is already lower case. Anything outside a to z and 0 to 9, accented
// letters included, parts words.
bool iotWordChar(char16_t u) { return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'); }

// The text up to the end of its `limit`-th word, so nothing past it is read.
QString iotFirstWords(const QString& text, int limit) {
  // A word is counted at its first character, so the cut falls just before the first word too
  // many. With limit 2, "turn on lamp" gives "turn on ", with the trailing space left for the
  // caller to trim.
  int count = 0;
  bool inWord = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool word = iotWordChar(text.at(i).toLower().unicode());
    if (word && !inWord && ++count > limit) return text.left(i);
    inWord = word;
  }
  return text;
}

// " w1 w2 … ": phrases are found on word boundaries.
QString iotPadded(const QStringList& tokens) { return QLatin1Char(' ') + tokens.join(QLatin1Char(' ')) + QLatin1Char(' '); }

// Expects the text from iotPadded: the outer spaces let a phrase match at either end of the
// sentence, and "shut" can't match inside "shutters".
bool iotHasPhrase(const QString& padded, std::initializer_list<const char*> phrases) {
  for (const char* phrase : phrases)
    if (padded.contains(QLatin1Char(' ') + QLatin1String(phrase) + QLatin1Char(' '))) return true;
  return false;
}

QStringList iotCanonicalAll(const QStringList& tokens) {
  QStringList out;
  out.reserve(tokens.size());
  for (const QString& token : tokens) {
    // Duplicates are looked for after the mapping, so "lamp" and "light" in one sentence leave a
    // single "light".
    const QString c = IotCommandService::canonical(token);
    if (!out.contains(c)) out.append(c);  // a repeated word adds nothing to a best match
  }
  return out;
}

QStringList iotNameTokens(const QString& name) {
  QStringList wanted;
  // The large limit reads names in full, unlike sentences. Stop words are tested before the
  // mapping, and a repeated name word stays, so it weighs twice in the average.
  for (const QString& token : IotCommandService::tokens(name, 1 << 20))
    if (!iotIsStopWord(token)) wanted.append(IotCommandService::canonical(token));
  return wanted;
}

// The best similarity of one name token with any spoken token.
double iotBestMatch(const QString& token, const QStringList& spoken) {
  double best = 0.0;
  for (const QString& word : spoken) {
    if (word == token) return 1.0;
    // The edit distance is at least the difference in length, so a word
    // much shorter or longer cannot reach 0.7.
    const auto shorter = std::min(token.size(), word.size());
    const auto longer = std::max(token.size(), word.size());
    // sim is 1 minus distance over the longer length, so this ratio is its upper limit. "fan"
    // against "heater" gives 3/6 = 0.5 and is skipped without computing a distance. The zero test
    // prevents a division by zero.
    if (longer == 0 || static_cast<double>(shorter) / static_cast<double>(longer) < 0.7) continue;
    best = std::max(best, IotCommandService::sim(token, word));
  }
  return best;
}

// Averages the best matches over the name's words, not the spoken ones, so extra words in a
// sentence cost nothing. "living room light" against "living" and "room" gives (1 + 1 + 0) / 3 =
// 0.67. A memo holds results for one spoken list and must not be reused with another.
double iotCoverageOf(const QStringList& wanted, const QStringList& spoken, QHash<QString, double>* memo = nullptr) {
  if (wanted.isEmpty()) return 0.0;
  double sum = 0.0;
  for (const QString& token : wanted) {
    double best = 0.0;
    if (memo) {
      auto it = memo->constFind(token);
      if (it == memo->constEnd()) it = memo->insert(token, iotBestMatch(token, spoken));
      best = *it;
    } else {
      best = iotBestMatch(token, spoken);
    }
    // Weak matches count as zero, so several vague resemblances can't add up to a hit. "kitchin"
    // for "kitchen" scores 1 - 1/7 = 0.86 and counts; "van" for "fan" scores 0.67 and doesn't.
    if (best >= 0.7) sum += best;
  }
  return sum / static_cast<double>(wanted.size());
}

// A score must be above this, not equal to it. One exact word of a two-word name gives 0.5 and
// fails; two of three give 0.67 and pass.
constexpr double kMatchFloor = 0.55;

// "Turned off 5 of 7 sockets of Kitchen; 2 did not respond; 1 will turn off
// when you're back online."
QString iotPartialSentence(bool on, int total, int failed, int queued, const QString& deviceName) {
  // The first count is what remains after failures and queued switches: a total of 8 with 2 failed
  // and 1 queued says "5 of 8". An empty device name drops the "of" part, which the account-wide
  // command uses.
  const QString state = iotStateWord(on);
  QString text = QStringLiteral("Turned %1 %2 of %3 sockets").arg(state).arg(total - failed - queued).arg(total);
  if (!deviceName.isEmpty()) text += QStringLiteral(" of ") + deviceName;
  if (failed > 0) text += QStringLiteral("; %1 did not respond").arg(failed);
  if (queued > 0) text += QStringLiteral("; %1 will turn %2 when you're back online").arg(queued).arg(state);
  return text + QLatin1Char('.');
}

// The request is taken by value so that its strings live in the coroutine frame while the toggle
// is suspended.
QCoro::Task<ToggleOutcome> iotDeviceControlToggle(QPointer<DeviceControl> control, IotToggleRequest r) {
  // The exception surfaces where routeToggle awaits the toggler, and becomes a failed outcome
  // there.
  if (!control) throw std::runtime_error("the account's session ended");
  const ToggleOutcome outcome = co_await control->toggleSocket(
      r.cloudConnected, std::move(r.cloud), r.on, r.deviceAlive, r.deviceId, r.hubLanIp, r.deviceLanIp, r.socketId);
  co_return outcome;
}

// The broker's path, on the link of the account that sent the command: after
// the session is gone the command was not published there.
QCoro::Task<bool> iotPublishSocket(QPointer<AccountSession> session, QString deviceId, QString socketId, bool on) {
  if (!session || session->isEnding()) co_return false;
  const bool published = co_await session->get<MqttService>().changeSocketStatus(deviceId, socketId, on);
  co_return published;
}

// The hub's path when the broker did not take the command.
QCoro::Task<> iotSendOverHub(QPointer<SignalRService> hub, QString deviceId, QString socketId, bool on) {
  // This task carries no value, so an exception is its only way to tell that nothing was sent.
  if (!hub || !hub->connected()) throw std::runtime_error("no device-hub connection");
  co_await hub->changeSocketStatus(deviceId, socketId, on);
}

}  // namespace

// Looks up the current account on each call. A reference kept across an account switch would still
// mean the previous account's service.
IotCommandService& IotCommandService::instance() { return AccountSession::current().get<IotCommandService>(); }

IotCommandService::IotCommandService(AccountSession::Key key)
    : m_session(&key.session()), m_hub(new SignalRService(this)) {
  // Device control is looked up when a command runs, not when the lambda is made. setToggler
  // replaces the whole function.
  m_toggler = [session = m_session](IotToggleRequest request) {
    return iotDeviceControlToggle(&session->get<DeviceControl>(), std::move(request));
  };
  // A replay of the offline queue carried out what waited.
  connect(&key.session().get<DeviceControl>(), &DeviceControl::queueReplayed, this, [this] { queueSent(); });
}

IotCommandService::~IotCommandService() = default;

// ---- reading a sentence ---------------------------------------------------

QStringList IotCommandService::tokens(const QString& text, int limit) {
  QStringList out;
  QString current;
  for (const QChar c : text) {
    const char16_t u = c.toLower().unicode();
    if (iotWordChar(u)) {
      current.append(QChar(u));
      continue;
    }
    if (current.isEmpty()) continue;
    // Takes the finished word and leaves current empty for the next one in a single step.
    out.append(std::exchange(current, QString()));
    if (out.size() >= limit) return out;
  }
  if (!current.isEmpty() && out.size() < limit) out.append(current);
  return out;
}

// Applied to names and sentences alike, so a socket called "Desk Bulb" answers to "desk lamp":
// both become desk and light. A new synonym has to map straight to its final word, because the
// lookup is done once and not repeated.
QString IotCommandService::canonical(const QString& token) {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> map;
    const auto add = [&map](std::initializer_list<const char*> words, const char* to) {
      for (const char* word : words) map.insert(QString::fromLatin1(word), QString::fromLatin1(to));
    };
    add({"lamp", "lamps", "bulb", "bulbs", "lights", "lighting"}, "light");
    add({"socket", "sockets", "outlet", "outlets", "plugs"}, "plug");
    add({"television", "telly"}, "tv");
    add({"aircon", "aircondition", "airconditioner", "airconditioning", "conditioner"}, "ac");
    add({"heating", "heat", "heaters"}, "heater");
    add({"fridge"}, "refrigerator");
    add({"speakers"}, "speaker");
    add({"fans"}, "fan");
    return map;
  }();
  // A word without an entry stands for itself, which is why "light" or "plug" need none.
  return table.value(token, token);
}

// Edit distance, counting insertions, deletions and substitutions as 1 each: "lamp" to "lamb" is
// 1. Only the previous row of the table is needed to fill the next, so two rows are enough.
qsizetype IotCommandService::lev(QStringView a, QStringView b) {
  if (a.isEmpty()) return b.size();
  if (b.isEmpty()) return a.size();
  // Two rows; words are short, so they live on the stack.
  constexpr qsizetype kStack = 48;
  std::array<qsizetype, kStack> rowA{};
  std::array<qsizetype, kStack> rowB{};
  std::vector<qsizetype> heapA;
  std::vector<qsizetype> heapB;
  qsizetype* previous = rowA.data();
  qsizetype* current = rowB.data();
  // A row needs one cell more than b has characters, so up to 47 characters fit on the stack and
  // longer words move to the heap.
  if (b.size() + 1 > kStack) {
    heapA.resize(static_cast<size_t>(b.size()) + 1);
    heapB.resize(heapA.size());
    previous = heapA.data();
    current = heapB.data();
  }
  // Row zero: turning an empty prefix of a into j characters of b takes j insertions.
  for (qsizetype j = 0; j <= b.size(); ++j) previous[j] = j;
  for (qsizetype i = 1; i <= a.size(); ++i) {
    current[0] = i;
    const QChar ca = a[i - 1];
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const qsizetype cost = ca == b[j - 1] ? 0 : 1;
      // The three candidates are dropping a character of a, inserting one of b, and keeping or
      // replacing the pair.
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
    }
    std::swap(previous, current);
  }
  // The swap after each row leaves the last finished row in previous, not in current.
  return previous[b.size()];
}

double IotCommandService::sim(QStringView a, QStringView b) {
  // Also covers two empty views, which would otherwise divide zero by zero below.
  if (a == b) return 1.0;
  const qsizetype longer = std::max(a.size(), b.size());
  return 1.0 - static_cast<double>(lev(a, b)) / static_cast<double>(longer);
}

double IotCommandService::coverage(const QString& name, const QStringList& canonicalTokens) {
  return iotCoverageOf(iotNameTokens(name), canonicalTokens);
}

// Keeps the token list of each name between sentences until loadDevices clears it. The memo is
// narrower: it belongs to one matching pass with one list of spoken tokens.
double IotCommandService::cachedCoverage(const QString& name, const QStringList& canonicalTokens, MatchMemo& memo) {
  auto it = m_nameTokens.constFind(name);
  if (it == m_nameTokens.constEnd()) it = m_nameTokens.insert(name, iotNameTokens(name));
  return iotCoverageOf(*it, canonicalTokens, &memo);
}

// Two-word phrases decide first, then single verbs, then a bare "off" or
// "on", each as whole words: "open the shutters" and "turn on the bus stop
// light" are on commands.
std::optional<bool> IotCommandService::desiredState(const QString& loweredSentence) {
  // Off is tested before on at each step, so "turn off the lamp on the desk" is off. "turn the
  // lamp off" holds none of the phrases or verbs and is decided by the bare word.
  const QString padded = iotPadded(tokens(loweredSentence));
  if (iotHasPhrase(padded, {"turn off", "switch off", "power off"})) return false;
  if (iotHasPhrase(padded, {"turn on", "switch on", "power on"})) return true;
  if (iotHasPhrase(padded, {"disable", "deactivate", "close", "shut", "stop", "kill"})) return false;
  if (iotHasPhrase(padded, {"enable", "activate", "open", "start"})) return true;
  if (iotHasPhrase(padded, {"off"})) return false;
  if (iotHasPhrase(padded, {"on"})) return true;
  return std::nullopt;
}

bool IotCommandService::isStatusQuery(const QString& loweredSentence) {
  qsizetype start = 0;
  while (start < loweredSentence.size() && loweredSentence.at(start).isSpace()) ++start;
  // The openings end in a space, so "island lamp on" isn't taken for a question starting with
  // "is".
  const QStringView s = QStringView(loweredSentence).mid(start);
  for (const char* opening : {"is ", "are ", "what's ", "what is ", "how is ", "hows "})
    if (s.startsWith(QLatin1String(opening))) return true;
  // These are looked for anywhere in the text, so "heater status" counts without a question
  // opening.
  return loweredSentence.contains(u"status") || loweredSentence.contains(u"state of");
}

// Compares plain substrings, so the text must already be lower case.
bool IotCommandService::isAll(const QString& loweredSentence) {
  for (const char* phrase : {"everything", "all devices", "all my devices", "all the devices", "every device", "whole house"})
    if (loweredSentence.contains(QLatin1String(phrase))) return true;
  return false;
}

namespace {
bool iotAsksWhatToControl(const QString& s) {
  return s.contains(u"what") && (s.contains(u"control") || s.contains(u"device"));
}
}  // namespace

// Applies the same cut and tests as handleUtterance but no device names. True therefore means only
// that the wording fits: "open the door" passes even when no such device exists.
bool IotCommandService::looksLikeDeviceIntent(const QString& sentence) const {
  const QString s = iotFirstWords(sentence, maxTokens).trimmed().toLower();
  if (s.isEmpty()) return false;
  if (iotAsksWhatToControl(s) || isStatusQuery(s)) return true;
  return desiredState(s).has_value();
}

// ---- matching -------------------------------------------------------------

std::optional<IotCommandService::SocketHit> IotCommandService::matchSocket(const QStringList& canonicalTokens) {
  std::optional<SocketHit> hit;
  // Starting at the floor lets one comparison enforce both the minimum and the best score. Since
  // it is strict, the first socket in list order wins a tie.
  double best = kMatchFloor;
  MatchMemo memo;
  for (const ExtensionModel& device : m_devices) {
    for (const SocketModel& socket : device.sockets) {
      if (socket.name.trimmed().isEmpty()) continue;
      const double score = cachedCoverage(socket.name, canonicalTokens, memo);
      if (score > best) {
        best = score;
        // The hit holds copies, so it stays valid if a reload replaces the device list while the
        // command is suspended.
        hit = SocketHit{device, socket};
      }
    }
  }
  return hit;
}

// Callers try this after matchSocket has found nothing, so a socket name takes precedence over a
// device name.
std::optional<ExtensionModel> IotCommandService::matchExtension(const QStringList& canonicalTokens) {
  std::optional<ExtensionModel> hit;
  double best = kMatchFloor;
  MatchMemo memo;
  for (const ExtensionModel& device : m_devices) {
    if (device.deviceName.trimmed().isEmpty()) continue;
    const double score = cachedCoverage(device.deviceName, canonicalTokens, memo);
    if (score > best) {
      best = score;
      hit = device;
    }
  }
  return hit;
}

IotCommandResult IotCommandService::reportStatus(const QStringList& canonicalTokens) {
  if (const auto hit = matchSocket(canonicalTokens)) {
    const QString name = iotSocketLabel(hit->device, hit->socket);
    // A waiting switch is reported ahead of the stored status, which still shows the state from
    // before the command.
    if (const auto waiting = pendingState(hit->device.deviceId, hit->socket.socketId))
      return {true, QStringLiteral("%1 will turn %2 when you're back online.").arg(name, iotStateWord(*waiting))};
    return {true, QStringLiteral("%1 is %2.").arg(name, iotStateWord(hit->socket.status))};
  }
  if (const auto device = matchExtension(canonicalTokens)) {
    const auto total = device->sockets.size();
    if (total == 0) return {true, device->deviceName + QStringLiteral(" has no sockets.")};
    // Counts stored statuses, so a switch still waiting in the queue isn't included until
    // queueSent applies it.
    const auto on = std::count_if(device->sockets.begin(), device->sockets.end(), [](const SocketModel& s) { return s.status; });
    return {true, QStringLiteral("%1: %2 of %3 %4 on.")
                      .arg(device->deviceName)
                      .arg(on)
                      .arg(total)
                      .arg(total == 1 ? QStringLiteral("socket") : QStringLiteral("sockets"))};
  }
  return {false, kNotFound};
}

// Sockets are listed, not devices, which is why an account can have devices and still end up with
// no entries.
QString IotCommandService::describeDevices() const {
  if (m_devices.isEmpty()) return kNoDevices;
  QStringList entries;
  for (const ExtensionModel& device : m_devices)
    for (const SocketModel& socket : device.sockets) entries.append(iotSocketLabel(device, socket));
  if (entries.isEmpty()) return QStringLiteral("You have devices but no controllable sockets yet.");
  return QStringLiteral("You can control: ") + entries.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// ---- the sentence as a whole ------------------------------------------------

QCoro::Task<IotCommandResult> IotCommandService::handleUtterance(QString sentence) {
  // The order of the tests below matters. The question about what can be controlled comes first,
  // then status, so "is the heater on" is answered and not read as a command to switch on.
  // "Everything" is checked before names.
  const QString s = iotFirstWords(sentence, maxTokens).trimmed().toLower();
  if (s.isEmpty()) co_return IotCommandResult{false, QStringLiteral("I did not catch that.")};
  const QPointer<IotCommandService> self(this);
  co_await loadDevices(false);
  // self must be tested first: if the service went away during the load, m_devices no longer
  // exists. An empty list after a failed load gets the same answer as an account without devices.
  if (!self || m_devices.isEmpty()) co_return IotCommandResult{false, kNoDevices};
  const QStringList spoken = iotCanonicalAll(tokens(s));
  if (iotAsksWhatToControl(s)) co_return IotCommandResult{true, describeDevices()};
  if (isStatusQuery(s)) co_return reportStatus(spoken);
  const std::optional<bool> on = desiredState(s);
  if (!on) co_return IotCommandResult{false, QStringLiteral("Say turn on or turn off, followed by the device name.")};
  if (isAll(s)) {
    const IotCommandResult all = co_await executeOnAll(*on);
    co_return all;
  }
  if (const auto hit = matchSocket(spoken)) {
    const SocketHit target = *hit;
    const IotCommandResult switched = co_await executeOnSocket(target.device, target.socket, *on);
    co_return switched;
  }
  if (const auto device = matchExtension(spoken)) {
    const ExtensionModel target = *device;
    const IotCommandResult switched = co_await executeOnExtension(target, *on);
    co_return switched;
  }
  co_return IotCommandResult{false, kNotFound};
}

QCoro::Task<IotCommandResult> IotCommandService::statusByName(QString text) {
  const QPointer<IotCommandService> self(this);
  co_await loadDevices(false);
  if (!self || m_devices.isEmpty()) co_return IotCommandResult{false, kNoDevices};
  const QString s = iotFirstWords(text, maxTokens).trimmed().toLower();
  // Text without any words gives no tokens, so every name scores 0 and the answer is that nothing
  // was found.
  co_return reportStatus(iotCanonicalAll(tokens(s)));
}

QCoro::Task<IotCommandResult> IotCommandService::controlByName(QString name, bool on) {
  const QPointer<IotCommandService> self(this);
  co_await loadDevices(false);
  if (!self || m_devices.isEmpty()) co_return IotCommandResult{false, kNoDevices};
  const QString text = iotFirstWords(name, maxTokens).trimmed().toLower();
  // A bare "all" is accepted here because the text is only a name. handleUtterance doesn't take it
  // alone, since there it can be part of a longer sentence.
  if (text == u"all" || text == u"everything" || isAll(text)) {
    const IotCommandResult all = co_await executeOnAll(on);
    co_return all;
  }
  const QStringList spoken = iotCanonicalAll(tokens(text));
  if (const auto hit = matchSocket(spoken)) {
    const SocketHit target = *hit;
    const IotCommandResult switched = co_await executeOnSocket(target.device, target.socket, on);
    co_return switched;
  }
  if (const auto device = matchExtension(spoken)) {
    const ExtensionModel target = *device;
    const IotCommandResult switched = co_await executeOnExtension(target, on);
    co_return switched;
  }
  co_return IotCommandResult{false, QStringLiteral("I could not find a device matching that name.")};
}

// ---- the device list ----------------------------------------------------------

QCoro::Task<> IotCommandService::loadDevices(bool force) {
  const qint64 now = Clock::instance().monotonicMs();
  // Measured on the monotonic clock, so changing the system time neither expires the list nor
  // keeps it alive. At 59,999 ms the list is still fresh; at 60,000 ms it is reloaded.
  const bool fresh = m_loadedAtMs && now - *m_loadedAtMs < devicesMaxAgeMs;
  if (!force && fresh && !m_devices.isEmpty()) co_return;
  const QPointer<IotCommandService> self(this);
  // Numbers this load so that the latest one started wins. If load 2 starts while load 1 waits,
  // load 1 finds 2 in m_loadRun and drops its records, even if load 2 fails later.
  const quint64 run = ++m_loadRun;
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString());
    if (!self || userId.isEmpty()) co_return;
    const QList<QJsonObject> records = co_await ApiClient::getExtensionsByUser(userId);
    if (!self || run != m_loadRun) co_return;  // gone with its account, or a newer load runs
    QList<ExtensionModel> devices;
    for (const QJsonObject& record : records) {
      ExtensionModel device = ExtensionModel::fromMap(record);
      // Commands, pending switches and status updates all find a device by its id, so a record
      // without one is left out.
      if (!device.deviceId.isEmpty()) devices.append(std::move(device));
    }
    // The list, the token cache and the load time change together with no suspension in between,
    // so no other coroutine sees them half updated. m_pending is left alone: a waiting switch
    // outlives a reload.
    m_devices = std::move(devices);
    m_nameTokens.clear();
    m_loadedAtMs = Clock::instance().monotonicMs();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("iot.loadDevices"));
  }
}

// ---- switching ------------------------------------------------------------------

// Once per command: the broker link, and this service's own hub connection
// while the device hub is enabled (it is no cloud path otherwise).
QCoro::Task<> IotCommandService::ensureConnected() {
  if (m_connector) {
    // The local copy keeps the function and its captures alive until the await ends, even if
    // setConnector replaces the member meanwhile.
    const std::function<QCoro::Task<>()> connector = m_connector;
    co_await connector();
    co_return;
  }
  // Made before the link: it replays the offline queue on every connection.
  (void)m_session->get<DeviceControl>();
  const QPointer<IotCommandService> self(this);
  MqttService& mqtt = m_session->get<MqttService>();
  // An attempt already under way is left to finish and isn't awaited; routeToggle checks the
  // link's state again for itself.
  if (!mqtt.isConnected() && !mqtt.isConnecting()) {
    // One attempt under our own tag; a failed one leaves the hub, the LAN and the queue.
    const MqttDeviceHandlers::AliveFn noAlive;
    const MqttDeviceHandlers::ConnectionStateFn noState;
    const MqttDeviceHandlers::SocketFn noSocket;
    const QString tag = QStringLiteral("iot_commands");
    try {
      co_await mqtt.connect(this, noAlive, noState, noSocket, tag);
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("iot.mqtt"));
    }
  }
  // The service may have gone during the broker attempt, so self is tested before m_hub is read.
  if (!self || !deviceHubEnabled || m_hub->connected()) co_return;
  // Every event is ignored: the connection only carries commands.
  const SignalRService::Callbacks ignored;
  co_await m_hub->connect(ignored);
}

// Records a command that went out. It removes an older waiting switch for the same socket, which
// would otherwise still be reported, and updates the held list so a status question is right
// without a reload.
void IotCommandService::remember(const QString& deviceId, const QString& socketId, bool on) {
  m_pending.remove(iotSocketKey(deviceId, socketId));
  for (ExtensionModel& device : m_devices) {
    if (device.deviceId != deviceId) continue;
    for (SocketModel& socket : device.sockets)
      if (socket.socketId == socketId) socket.status = on;
  }
}

void IotCommandService::markPending(const QString& deviceId, const QString& socketId, bool on) {
  // Inserting replaces an earlier entry: switching on and then off while offline leaves only off
  // waiting.
  m_pending.insert(iotSocketKey(deviceId, socketId), on);
}

std::optional<bool> IotCommandService::pendingState(const QString& deviceId, const QString& socketId) const {
  const auto it = m_pending.constFind(iotSocketKey(deviceId, socketId));
  if (it == m_pending.constEnd()) return std::nullopt;
  return *it;
}

void IotCommandService::queueSent() {
  // Emptied in one step before the statuses are written. Entries for sockets no longer in the list
  // are dropped with it.
  const QHash<QString, bool> sent = std::exchange(m_pending, {});
  for (ExtensionModel& device : m_devices)
    for (SocketModel& socket : device.sockets) {
      const auto it = sent.constFind(iotSocketKey(device.deviceId, socket.socketId));
      if (it != sent.constEnd()) socket.status = *it;
    }
}

// Sends one command and turns every result, exceptions included, into an Outcome, so callers can
// count failures without a try block. It expects ensureConnected to have run once before the first
// socket.
QCoro::Task<IotCommandService::Outcome> IotCommandService::routeToggle(ExtensionModel device, SocketModel socket,
                                                                      bool on) {
  const QString deviceId = device.deviceId;
  const QString socketId = socket.socketId;
  const QPointer<IotCommandService> self(this);
  // The senders below capture guarded pointers and copied ids instead of this, since they may run
  // after the service is gone.
  const QPointer<SignalRService> hub(m_hub);
  // A connected hub counts as a cloud path only while the device hub is enabled; otherwise the
  // broker link alone decides.
  const bool hubCounts = deviceHubEnabled && m_hub->connected();
  IotToggleRequest request;
  request.cloudConnected = hubCounts || m_session->get<MqttService>().isConnected();
  const QPointer<AccountSession> session(m_session);
  request.cloud = DeviceControl::mqttThenHub(
      [session, deviceId, socketId, on]() { return iotPublishSocket(session, deviceId, socketId, on); },
      [hub, deviceId, socketId, on]() { return iotSendOverHub(hub, deviceId, socketId, on); });
  request.on = on;
  request.deviceAlive = device.isAlive;
  request.deviceId = deviceId;
  request.hubLanIp = device.hubLocalIp;
  request.deviceLanIp = device.localIP;
  request.socketId = socketId;
  try {
    // Copied for the same reason as the connector: the callable must stay alive while its
    // coroutine is suspended.
    const SocketToggler toggler = m_toggler;
    const ToggleOutcome outcome = co_await toggler(std::move(request));
    // The command may have gone through, but without the service there is nowhere to record it, so
    // it is reported as failed.
    if (!self) co_return Outcome::failed;
    if (outcome.route == ToggleRoute::queued) {
      // Not the socket's state yet: it waits for the connection to return.
      markPending(deviceId, socketId, on);
      co_return Outcome::queued;
    }
    remember(deviceId, socketId, on);
    co_return Outcome::sent;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("iot.toggleSocket"));
  }
  co_return Outcome::failed;
}

QCoro::Task<IotCommandResult> IotCommandService::executeOnSocket(ExtensionModel device, SocketModel socket, bool on) {
  const QString name = iotSocketLabel(device, socket);
  const QPointer<IotCommandService> self(this);
  co_await ensureConnected();
  if (!self) co_return IotCommandResult{false, kFailed};
  const Outcome outcome = co_await routeToggle(device, socket, on);
  switch (outcome) {
    case Outcome::failed:
      co_return IotCommandResult{false, kFailed};
    // Queued counts as success, though the wording promises a later switch instead of claiming
    // one.
    case Outcome::queued:
      co_return IotCommandResult{true, QStringLiteral("Saved — %1 will turn %2 when you're back online.").arg(name, iotStateWord(on))};
    case Outcome::sent:
      break;
  }
  co_return IotCommandResult{true, QStringLiteral("Turned %1 %2.").arg(iotStateWord(on), name)};
}

QCoro::Task<IotCommandResult> IotCommandService::executeOnExtension(ExtensionModel device, bool on) {
  // Without this exit, total would be 0 and the comparison of failed with total would report a
  // failed command.
  if (device.sockets.isEmpty())
    co_return IotCommandResult{false, device.deviceName + QStringLiteral(" has no sockets to control.")};
  const QPointer<IotCommandService> self(this);
  co_await ensureConnected();
  if (!self) co_return IotCommandResult{false, kFailed};
  int failed = 0;
  int queued = 0;
  // Sockets are switched one after another. The loop runs over the parameter's own copy, so
  // updates to the held list don't disturb it.
  for (const SocketModel& socket : device.sockets) {
    const Outcome outcome = co_await routeToggle(device, socket, on);
    if (outcome == Outcome::failed) ++failed;
    if (outcome == Outcome::queued) ++queued;
  }
  const int total = static_cast<int>(device.sockets.size());
  // The two uniform cases come first, then full success; the mixed sentence is what remains. The
  // result is ok as soon as one socket was switched or queued.
  if (failed == total) co_return IotCommandResult{false, kFailed};
  if (queued == total)
    co_return IotCommandResult{
        true, QStringLiteral("Saved — %1 will turn %2 when you're back online.").arg(device.deviceName, iotStateWord(on))};
  if (failed == 0 && queued == 0)
    co_return IotCommandResult{true, QStringLiteral("Turned %1 %2.").arg(iotStateWord(on), device.deviceName)};
  co_return IotCommandResult{true, iotPartialSentence(on, total, failed, queued, device.deviceName)};
}

QCoro::Task<IotCommandResult> IotCommandService::executeOnAll(bool on) {
  const QPointer<IotCommandService> self(this);
  // "Everything" means the account's devices: read them first when nothing
  // has read them yet (right after start nothing has).
  if (!m_loadedAtMs) {
    co_await loadDevices(false);
    if (!self) co_return IotCommandResult{false, kFailed};
  }
  // Iterates over a copy, because a reload during one of the awaits below may replace m_devices.
  const QList<ExtensionModel> devices = m_devices;
  const bool anySocket =
      std::any_of(devices.begin(), devices.end(), [](const ExtensionModel& d) { return !d.sockets.isEmpty(); });
  // Guarantees at least one pass through the inner loop, so total is above 0 when it is compared
  // with the counts.
  if (!anySocket) co_return IotCommandResult{false, QStringLiteral("You have no controllable sockets.")};
  co_await ensureConnected();
  if (!self) co_return IotCommandResult{false, kFailed};
  int total = 0;
  int failed = 0;
  int queued = 0;
  for (const ExtensionModel& device : devices) {
    for (const SocketModel& socket : device.sockets) {
      ++total;
      const Outcome outcome = co_await routeToggle(device, socket, on);
      // The next turn calls a member again, so the loop ends here if the account's session took
      // the service with it.
      if (!self) co_return IotCommandResult{false, kFailed};
      if (outcome == Outcome::failed) ++failed;
      if (outcome == Outcome::queued) ++queued;
    }
  }
  if (failed == total) co_return IotCommandResult{false, kFailed};
  if (queued == total)
    co_return IotCommandResult{
        true, QStringLiteral("Saved — all devices will turn %1 when you're back online.").arg(iotStateWord(on))};
  if (failed == 0 && queued == 0)
    co_return IotCommandResult{true, QStringLiteral("Turned %1 all devices.").arg(iotStateWord(on))};
  co_return IotCommandResult{true, iotPartialSentence(on, total, failed, queued, QString())};
}
