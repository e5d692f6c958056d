#pragma once

// What a message says of itself where it has no text to show (a reply's
// quote, the reply bar, the pinned banner, a reply sent to the server): the
// words of its kind, in the user's language.

#include "features/messages/data/message_kind.h"

#include <QString>

#include <optional>

class AppLocalizations;

// None for a kind without words of its own: the caller shows its own fallback.
std::optional<QString> messageKindWords(MessageKind kind, const AppLocalizations& texts);
