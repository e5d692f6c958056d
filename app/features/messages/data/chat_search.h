#pragma once

// Which stored direct messages are hits of the message search, what kind of
// content each is, their order, and the part of a long message that is
// shown with the match highlighted.

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

enum class ChatSearchFilter { all, text, photos, videos, links, voice, files };
enum class ChatSearchSender { anyone, me, them };

inline constexpr int maxChatSearchHits = 300;

struct ChatSearchHit {
  QString messageId;
  QString peerId;
  QString peerName;
  QString body;
  std::optional<QString> fileName;
  QDateTime timestamp;
  bool fromMe = false;
  ChatSearchFilter kind = ChatSearchFilter::text;

  QString previewText() const;
  QString debugText() const;
};

struct ChatSearchSnippet {
  QString text;
  int matchStart = 0;
  int matchLength = 0;
};

const QRegularExpression& chatSearchLinkPattern();
QString chatSearchFilterName(ChatSearchFilter filter);
// Trimmed, white space runs as one blank, lower case.
QString chatSearchNormalise(const QString& query);
QString chatSearchHaystack(const QVariantMap& row);
ChatSearchFilter chatSearchKindOf(const QVariantMap& row);
std::optional<QDateTime> chatSearchTimestampOf(const QVariant& value);
QList<ChatSearchHit> chatSearchBuildHits(ChatSearchFilter filter, const QVariantList& rows, const QString& myUserId,
                                         const std::function<QString(const QString&)>& nameFor, const QString& query,
                                         ChatSearchSender sender);
QList<ChatSearchHit> chatSearchRank(QList<ChatSearchHit> hits);
// A 90-character window around the match; cuts never split a character.
ChatSearchSnippet chatSearchSnippet(const QString& preview, const QString& normalisedQuery);
