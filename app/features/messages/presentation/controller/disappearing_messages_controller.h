#pragma once

// The disappearing-messages page without widgets, for one conversation or
// for the default of new chats. A conversation's timer also goes into its
// stored messages on this computer: their expiry is set (or cleared) and the
// rows already due are deleted at once. The default touches no row.

#include "features/messages/data/disappearing_messages.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class DisappearingMessagesController : public QObject {
  Q_OBJECT
public:
  DisappearingMessagesController(QString userId, QString conversationId, QString displayName, bool defaultMode,
                                 QObject* parent = nullptr);

  bool isDefaultMode() const { return m_defaultMode; }
  QString displayName() const { return m_displayName; }
  QString conversationId() const { return m_conversationId; }
  bool isBusy() const { return m_busy; }

  // The timer shown as chosen.
  DisappearingTimer current() const;
  // "Using your default: …" for a conversation without a timer of its own
  // while the default is not off; empty otherwise.
  QString inheritsDefaultText() const;
  static QList<DisappearingTimer> timers();
  static QString label(DisappearingTimer timer);

  // Ignored while an earlier choice is being stored. A failure of the
  // database reaches the caller after the page takes taps again.
  QCoro::Task<> choose(DisappearingTimer timer);

Q_SIGNALS:
  void changed();

private:
  QString m_userId;
  QString m_conversationId;
  QString m_displayName;
  bool m_defaultMode;
  bool m_busy = false;
};
