#pragma once

// A peer's presence from the direct-message hub, and the "Online" or
// "Last seen …" text of the thread header in the reader's language.

#include "core/design_system/halvix_texts.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

struct DmPresence {
  QString userId;
  bool online = false;
  std::optional<QDateTime> lastSeen;
};

std::optional<DmPresence> dmParsePresence(const QVariantMap& map);
// Empty when there is nothing to show.
QString dmPresenceLabel(const std::optional<DmPresence>& presence, const QDateTime& now,
                        const AppLocalizations& texts = HalvixTexts::current());
