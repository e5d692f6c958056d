#include "features/calls/presentation/widgets/call_status_texts.h"

#include "l10n/app_localizations.h"

#include <QHash>

namespace {

using Text = QString (AppLocalizations::*)() const;
using Named = QString (AppLocalizations::*)(const QString&) const;

const QHash<QString, Text>& statusTable() {
  using T = AppLocalizations;
  static const QHash<QString, Text> table = {
      {QStringLiteral("Connecting…"), &T::appLockCallConnecting},
      {QStringLiteral("Reconnecting…"), &T::rtcReconnecting},
      {QStringLiteral("Connected"), &T::groupCallConnected},
      {QStringLiteral("Ringing…"), &T::groupCallRinging},
      {QStringLiteral("No answer"), &T::commCallNoAnswer},
      {QStringLiteral("Group call"), &T::callUiGroupCall},
      {QStringLiteral("Poor connection"), &T::callStPoorConnection},
      {QStringLiteral("Call ended"), &T::callStCallEnded},
      {QStringLiteral("Call signaling disconnected"), &T::callStHubDown},
      {QStringLiteral("Attempting to re-establish call…"), &T::callStReestablishing},
      {QStringLiteral("Updating call settings…"), &T::callStUpdatingSettings},
      {QStringLiteral("Negotiated call parameters"), &T::callStNegotiated},
      {QStringLiteral("Peer left the network"), &T::callStPeerLeftNetwork},
      {QStringLiteral("Sharing screen"), &T::callStSharingScreen},
      {QStringLiteral("Screen sharing stopped"), &T::callStScreenShareStopped},
      {QStringLiteral("Starting group call…"), &T::callStStartingGroup},
      {QStringLiteral("Group call failed to start"), &T::callStGroupStartFailed},
      {QStringLiteral("Joining group call…"), &T::callStJoiningGroup},
      {QStringLiteral("Failed to join group call"), &T::callStGroupJoinFailed},
      {QStringLiteral("Group call declined"), &T::callStGroupDeclined},
      {QStringLiteral("The call ended while adding someone"), &T::callStEndedWhileAdding},
      {QStringLiteral("You were removed from the call"), &T::callStRemovedFromCall},
      {QStringLiteral("Everyone left the call"), &T::callStEveryoneLeft},
      {QStringLiteral("The call could not add the assistant"), &T::callStAssistantNotAdded},
      {QStringLiteral("Could not add people to the call"), &T::callStCouldNotAddPeople},
      {QStringLiteral("Permission denied"), &T::callStPermissionDenied},
      {QStringLiteral("Calling…"), &T::callStCalling},
      {QStringLiteral("Call failed to start"), &T::callStStartFailed},
      {QStringLiteral("Attempting to recover…"), &T::callStRecovering},
      {QStringLiteral("Remote answered"), &T::callStRemoteAnswered},
      {QStringLiteral("Call timed out"), &T::callStTimedOut},
      {QStringLiteral("Microphone permission required"), &T::callStMicRequired},
      {QStringLiteral("Answering…"), &T::callStAnswering},
      {QStringLiteral("Call failed to connect"), &T::callStConnectFailed},
      {QStringLiteral("Call declined"), &T::callStDeclined},
      {QStringLiteral("A participant left the call"), &T::callStParticipantLeft},
      {QStringLiteral("Missed call"), &T::callStMissed},
      {QStringLiteral("Call cancelled"), &T::callStCancelled},
      {QStringLiteral("Call ended by remote"), &T::callStEndedByRemote},
      {QStringLiteral("Declined on another device"), &T::callStDeclinedElsewhere},
      {QStringLiteral("Answered on another device"), &T::callStAnsweredElsewhere},
  };
  return table;
}

struct NamedStatus {
  const char* prefix;
  Named text;
};

}  // namespace

QString CallStatusTexts::shown(const AppLocalizations& texts, const QString& status) {
  const QString trimmed = status.trimmed();
  const auto& table = statusTable();
  if (const auto it = table.constFind(trimmed); it != table.constEnd()) return (texts.*it.value())();
  // The ringing statuses carry the caller's name.
  static const NamedStatus named[] = {
      {"Incoming group call from ", &AppLocalizations::callStIncomingGroupFrom},
      {"Incoming video call from ", &AppLocalizations::callStIncomingVideoFrom},
      {"Incoming voice call from ", &AppLocalizations::callStIncomingVoiceFrom},
  };
  for (const NamedStatus& n : named) {
    const QString prefix = QString::fromUtf8(n.prefix);
    if (trimmed.startsWith(prefix)) return (texts.*n.text)(trimmed.mid(prefix.size()));
  }
  return status;
}
