#pragma once

// What a conversation can say in a language while the AI works, and which
// phrase it says.

#include "features/voice_ai/presence/presence_policy.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <random>

struct PresenceCue {
  PresenceAct act = PresenceAct::hold;
  QString phrase;    // empty for a breath
  QString language;  // empty when none
  bool operator==(const PresenceCue&) const = default;
  QString toString() const;
};

class PresenceInventory {
public:
  static PresenceCapabilities capabilitiesFor(const QString& language);
  static QStringList realizations(PresenceAct act, const QString& language);
  // One phrase at random, not `avoid` when another exists; none when the
  // language has nothing for the act.
  static std::optional<QString> pick(PresenceAct act, const QString& language, std::mt19937& random,
                                     const std::optional<QString>& avoid = std::nullopt);
};
