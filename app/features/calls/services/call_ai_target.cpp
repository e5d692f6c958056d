/*
 * Recognises dial text that names the assistant and keeps the opener in the process-wide call
 * state, where setting and reading reach the same slot.
 */
#include "features/calls/services/call_ai_target.h"

#include "features/calls/services/calls_process_state.h"

#include <QStringList>

namespace {
AiCallTarget::Opener& installed() { return CallsProcessState::instance().assistantOpener.get(); }
}  // namespace

bool AiCallTarget::matches(const QString& text) {
  static const QStringList names = {
      QStringLiteral("halvixai"),     QStringLiteral("halvix"),      QStringLiteral("halvixassistant"),
      QStringLiteral("qovai"),        QStringLiteral("qov"),         QStringLiteral("ai"),
      QStringLiteral("aiassistant"),  QStringLiteral("assistant"),   QStringLiteral("theai"),
      QStringLiteral("theassistant"), QStringLiteral("myassistant"), QStringLiteral("هوشمصنوعی"),
      QStringLiteral("دستیار"),       QStringLiteral("دستیارهوشمند")};
  QString kept;
  // Spaces, punctuation and joiners drop out before the lookup, so "Halvix AI" becomes "halvixai".
  // The whole remainder must equal a name: "AI team" becomes "aiteam" and doesn't match.
  for (const QChar c : text.trimmed().toLower()) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || (u >= 0x0600 && u <= 0x06ff)) kept.append(c);
  }
  return names.contains(kept);
}

void AiCallTarget::setOpener(Opener opener) { installed() = std::move(opener); }

AiCallTarget::Opener AiCallTarget::opener() { return installed(); }
