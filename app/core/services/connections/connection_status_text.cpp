/*
 * Maps a server's status word to a translated text by plain comparison, with several words sharing
 * one text.
 */
#include "core/services/connections/connection_status_text.h"

#include "l10n/keys/comm.h"

namespace ConnectionStatusText {

QString describe(const AppLocalizations& t, const QString& status) {
  // Trimming and lowercasing first lets " Connected " match "connected", so the comparisons below
  // need lower-case words only.
  const QString word = status.trimmed().toLower();
  // An empty or blank status counts as no connection, not as an unknown word.
  if (word.isEmpty() || word == u"none") return t.text(tx::commConnStatusNone);
  if (word == u"connected" || word == u"accepted") return t.text(tx::commConnStatusConnected);
  if (word == u"pending") return t.text(tx::commConnStatusPending);
  if (word == u"incoming") return t.text(tx::commConnStatusIncoming);
  if (word == u"outgoing") return t.text(tx::commConnStatusOutgoing);
  if (word == u"declined" || word == u"rejected") return t.text(tx::commConnStatusDeclined);
  if (word == u"blocked") return t.text(tx::commConnStatusBlocked);
  return {};
}

}  // namespace ConnectionStatusText
