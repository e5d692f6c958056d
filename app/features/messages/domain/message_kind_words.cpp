#include "features/messages/domain/message_kind_words.h"

#include "l10n/app_localizations.h"
#include "l10n/keys/msg.h"

std::optional<QString> messageKindWords(MessageKind kind, const AppLocalizations& texts) {
  switch (kind) {
    case MessageKind::voice:
      return texts.text(tx::msgVoiceMessage);
    // A text has its own; an attachment is named by its file where there is one.
    case MessageKind::text:
    case MessageKind::attachment:
    case MessageKind::other:
      break;
  }
  return std::nullopt;
}
