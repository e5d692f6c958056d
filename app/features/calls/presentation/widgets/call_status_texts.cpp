/*
 * Translates a call status by looking its English wording up in a fixed table, then by trying a
 * few prefixes that are followed by a name. Text that matches neither way is handed back
 * unchanged. The table's keys must therefore stay identical to the statuses they are compared
 * with, since a reworded status would silently appear in English.
 */
#include "features/calls/presentation/widgets/call_status_texts.h"

#include "l10n/keys/app.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/group.h"
#include "l10n/keys/rtc.h"

#include <QHash>

namespace {

using Text = tx::Key<>;
using Named = tx::Key<const QString&>;

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. Keys match exactly, including case and punctuation: "Calling…" ends in the single
// ellipsis character, and three dots would not be found.
const QHash<QString, Text>& statusTable() {
  static const QHash<QString, Text> table = {
      {QStringLiteral("Connecting…"), tx::appLockCallConnecting},
      {QStringLiteral("Reconnecting…"), tx::rtcReconnecting},
      {QStringLiteral("Connected"), tx::groupCallConnected},
      {QStringLiteral("Ringing…"), tx::groupCallRinging},
      {QStringLiteral("No answer"), tx::commCallNoAnswer},
      {QStringLiteral("Group call"), tx::callUiGroupCall},
      {QStringLiteral("Poor connection"), tx::callStPoorConnection},
      {QStringLiteral("Call ended"), tx::callStCallEnded},
      {QStringLiteral("Call signaling disconnected"), tx::callStHubDown},
      {QStringLiteral("Attempting to re-establish call…"), tx::callStReestablishing},
      {QStringLiteral("Updating call settings…"), tx::callStUpdatingSettings},
      {QStringLiteral("Negotiated call parameters"), tx::callStNegotiated},
      {QStringLiteral("Peer left the network"), tx::callStPeerLeftNetwork},
      {QStringLiteral("Sharing screen"), tx::callStSharingScreen},
      {QStringLiteral("Screen sharing stopped"), tx::callStScreenShareStopped},
      {QStringLiteral("Starting group call…"), tx::callStStartingGroup},
      {QStringLiteral("Group call failed to start"), tx::callStGroupStartFailed},
      {QStringLiteral("Joining group call…"), tx::callStJoiningGroup},
      {QStringLiteral("Failed to join group call"), tx::callStGroupJoinFailed},
      {QStringLiteral("Group call declined"), tx::callStGroupDeclined},
      {QStringLiteral("The call ended while adding someone"), tx::callStEndedWhileAdding},
      {QStringLiteral("You were removed from the call"), tx::callStRemovedFromCall},
      {QStringLiteral("Everyone left the call"), tx::callStEveryoneLeft},
      {QStringLiteral("The call could not add the assistant"), tx::callStAssistantNotAdded},
      {QStringLiteral("Could not add people to the call"), tx::callStCouldNotAddPeople},
      {QStringLiteral("Permission denied"), tx::callStPermissionDenied},
      {QStringLiteral("Calling…"), tx::callStCalling},
      {QStringLiteral("Call failed to start"), tx::callStStartFailed},
      {QStringLiteral("Attempting to recover…"), tx::callStRecovering},
      {QStringLiteral("Remote answered"), tx::callStRemoteAnswered},
      {QStringLiteral("Call timed out"), tx::callStTimedOut},
      {QStringLiteral("Microphone permission required"), tx::callStMicRequired},
      {QStringLiteral("Answering…"), tx::callStAnswering},
      {QStringLiteral("Call failed to connect"), tx::callStConnectFailed},
      {QStringLiteral("Call declined"), tx::callStDeclined},
      {QStringLiteral("A participant left the call"), tx::callStParticipantLeft},
      {QStringLiteral("Missed call"), tx::callStMissed},
      {QStringLiteral("Call cancelled"), tx::callStCancelled},
      {QStringLiteral("Call ended by remote"), tx::callStEndedByRemote},
      {QStringLiteral("Call ended — connection lost"), tx::callStConnectionLost},
      {QStringLiteral("On another call"), tx::callStOnAnotherCall},
      {QStringLiteral("Declined on another device"), tx::callStDeclinedElsewhere},
      {QStringLiteral("Answered on another device"), tx::callStAnsweredElsewhere},
  };
  return table;
}

struct NamedStatus {
  // Ends with a space, so that what follows it in the status is the name alone.
  const char* prefix;
  Named text;
};

}  // namespace

QString CallStatusTexts::shown(const AppLocalizations& texts, const QString& status) {
  // Only the comparisons use the trimmed text; surrounding spaces would otherwise defeat both the
  // exact lookup and the prefix test.
  const QString trimmed = status.trimmed();
  const auto& table = statusTable();
  if (const auto it = table.constFind(trimmed); it != table.constEnd()) return texts.text(it.value());
  // The ringing statuses carry the caller's name.
  static const NamedStatus named[] = {
      {"Incoming group call from ", tx::callStIncomingGroupFrom},
      {"Incoming video call from ", tx::callStIncomingVideoFrom},
      {"Incoming voice call from ", tx::callStIncomingVoiceFrom},
  };
  // The prefixes differ in their second word, so at most one can match and their order does not
  // matter.
  for (const NamedStatus& n : named) {
    const QString prefix = QString::fromUtf8(n.prefix);
    // "Incoming video call from Ann" loses its first 25 characters and "Ann" fills the translated
    // sentence. With an empty name, trimming has already taken the prefix's last space, so nothing
    // matches and the status falls through to the return below.
    if (trimmed.startsWith(prefix)) return texts.text(n.text, trimmed.mid(prefix.size()));
  }
  // The untrimmed original, so an unknown status keeps even its outer spaces.
  return status;
}
