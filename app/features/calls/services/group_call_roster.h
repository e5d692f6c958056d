#pragma once

// Who is in a group call and who was asked: the participants in the
// transport's order, the people invited who have not joined (each for 60 s),
// those this side invited (whom it may remove), who shares a screen, and
// what each participant says of their camera, microphone and cameras.

#include "core/runtime/clock.h"
#include "features/calls/services/call_multicam.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <map>

class GroupCallTransport;

class GroupCallRoster {
public:
  static constexpr Millis invitePending{60000};

  // Nothing for an empty id; the AI participant counts as no one.
  static bool isAiParticipant(const QString& userId);
  static QStringList humansOnly(const QStringList& ids);
  // The invited who are not participants yet, in the order they were invited.
  static QStringList computePendingInvitees(const QStringList& invited, const QStringList& participantIds);

  // `expired` runs when an invite's 60 s pass.
  GroupCallRoster(QObject& context, std::function<void()> expired);

  const QStringList& participants() const { return m_participants; }
  const QStringList& pendingInvitees() const { return m_invitees; }
  QStringList humans() const { return humansOnly(m_participants); }
  // The lists again from the transport's peers (the setters' own lists).
  void refresh(const GroupCallTransport& transport);
  void setLists(QStringList participants, QStringList pendingInvitees, QStringList sharing);

  // Invited now: pending for 60 s unless `transport` has them already.
  void markInvited(const QString& userId, const GroupCallTransport* transport);
  // The invited who have not joined yet, in the order invited.
  const QStringList& invited() const { return m_invited; }
  void clearInvited(const QString& userId);
  bool isInvited(const QString& userId) const { return m_invited.contains(userId); }
  QStringList& invitedByMe() { return m_invitedByMe; }
  const QStringList& invitedByMe() const { return m_invitedByMe; }

  bool isSharing(const QString& userId) const { return m_sharing.contains(userId); }
  // Whether it changed.
  bool setSharing(const QString& userId, bool sharing);
  const QHash<QString, bool>& videoOff() const { return m_videoOff; }
  const QHash<QString, bool>& audioMuted() const { return m_audioMuted; }
  // A participant's camera and microphone state; whether either changed.
  bool setMediaState(const QString& userId, bool videoOff, std::optional<bool> audioMuted);
  QHash<QString, MultiCamState>& multiCam() { return m_multiCam; }
  const QHash<QString, MultiCamState>& multiCam() const { return m_multiCam; }
  // Everything said of `userId`, who left.
  void forget(const QString& userId);

private:
  QObject& m_context;
  std::function<void()> m_expired;
  QStringList m_participants;
  QStringList m_invitees;
  // Invited and not joined yet, in the order invited.
  QStringList m_invited;
  std::map<QString, ClockTimer> m_inviteTimers;
  QStringList m_invitedByMe;
  QStringList m_sharing;
  QHash<QString, bool> m_videoOff;
  QHash<QString, bool> m_audioMuted;
  QHash<QString, MultiCamState> m_multiCam;
};
