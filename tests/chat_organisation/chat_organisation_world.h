#pragma once

// The Messages screen's world (signed in as "me", the TLS fake backend, a
// real preferences file and chat database, the fake clock) with helpers
// for the organising pages: scripted sheets and dialogs, and inbox rows.

#include "messages_home/messages_home_world.h"

#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/data/disappearing_messages.h"

#include "core/shared/services/storage/preferences.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class ChatOrganisationWorld : public MessagesHomeWorld {
protected:
  static QVariantMap row(const QString& id, const QString& name, bool group = false) {
    QVariantMap r{{"displayName", name}, {"lastMessage", "last from " + name}, {"isGroup", group}};
    if (!id.isNull()) r.insert("userId", id);
    return r;
  }
  // A stored preference read back as JSON; none when the key is absent.
  static std::optional<QJsonDocument> storedJson(const QString& key) {
    const std::optional<QString> text = Preferences::instance().getString(key);
    if (!text) return std::nullopt;
    return QJsonDocument::fromJson(text->toUtf8());
  }
  ChatOrganiser& organiser() { return ChatOrganiser::instance(); }
  ChatNotificationPrefs& notifications() { return ChatNotificationPrefs::instance(); }
  DisappearingMessages& timers() { return DisappearingMessages::instance(); }
};
