/*
 * Keeps the lists of who is in a group call, who is invited and what each participant reported.
 * Invites live in their own list with a timer each, and refresh() derives the pending ones from
 * that list and the transport's peers. Marking or clearing an invite therefore shows in
 * pendingInvitees() only after the next refresh().
 */
#include "features/calls/services/group_call_roster.h"

#include "features/calls/services/group_call_transport.h"

bool GroupCallRoster::isAiParticipant(const QString& userId) {
  return userId.toLower() == QLatin1String("halvix-ai-group");
}

QStringList GroupCallRoster::humansOnly(const QStringList& ids) {
  QStringList out;
  for (const QString& id : ids)
    if (!isAiParticipant(id)) out << id;
  return out;
}

QStringList GroupCallRoster::computePendingInvitees(const QStringList& invited, const QStringList& participantIds) {
  QStringList out;
  // Inviting a, b, a with b already in the call gives just a.
  for (const QString& id : invited)
    if (!id.isEmpty() && !participantIds.contains(id) && !out.contains(id)) out << id;
  return out;
}

GroupCallRoster::GroupCallRoster(QObject& context, std::function<void()> expired)
    : m_context(context), m_expired(std::move(expired)) {}

void GroupCallRoster::refresh(const GroupCallTransport& transport) {
  // Participants are replaced first, because the pending list is worked out against them.
  m_participants = transport.peerIds();
  m_invitees = computePendingInvitees(m_invited, m_participants);
}

void GroupCallRoster::setLists(QStringList participants, QStringList pendingInvitees, QStringList sharing) {
  m_participants = std::move(participants);
  m_invitees = std::move(pendingInvitees);
  m_sharing = std::move(sharing);
}

void GroupCallRoster::markInvited(const QString& userId, const GroupCallTransport* transport) {
  if (userId.isEmpty() || (transport && transport->hasPeer(userId))) return;
  if (!m_invited.contains(userId)) m_invited << userId;
  // Inviting someone again keeps their place in the list but replaces the timer, so the 60 s start
  // over.
  m_inviteTimers[userId] = Clock::instance().startTimer(invitePending, false, &m_context, [this, userId] {
    if (!m_invited.contains(userId)) return;
    m_invited.removeAll(userId);
    // The timer that fired is the one being dropped: nothing is left to cancel.
    if (auto it = m_inviteTimers.find(userId); it != m_inviteTimers.end()) {
      ClockTimer fired = std::move(it->second);
      m_inviteTimers.erase(it);
    }
    // Called without a check, so the roster must be built with a callable `expired`.
    m_expired();
  });
}

void GroupCallRoster::clearInvited(const QString& userId) {
  m_inviteTimers.erase(userId);
  m_invited.removeAll(userId);
}

bool GroupCallRoster::setSharing(const QString& userId, bool sharing) {
  const bool was = m_sharing.contains(userId);
  if (sharing && !was) m_sharing << userId;
  if (!sharing) m_sharing.removeAll(userId);
  return was != sharing;
}

bool GroupCallRoster::setMediaState(const QString& userId, bool videoOff, std::optional<bool> audioMuted) {
  // A first report counts as a change even when it equals the default: videoOff = false for an
  // unknown id returns true, and the same report again returns false.
  const bool videoChanged = m_videoOff.value(userId, false) != videoOff || !m_videoOff.contains(userId);
  m_videoOff.insert(userId, videoOff);
  bool audioChanged = false;
  // A report without a microphone state leaves the stored one as it is.
  if (audioMuted) {
    audioChanged = m_audioMuted.value(userId, false) != *audioMuted || !m_audioMuted.contains(userId);
    m_audioMuted.insert(userId, *audioMuted);
  }
  return videoChanged || audioChanged;
}

void GroupCallRoster::forget(const QString& userId) {
  m_audioMuted.remove(userId);
  m_videoOff.remove(userId);
  m_sharing.removeAll(userId);
}
