#pragma once

// What one conversation shared, read once from the messages stored on this
// computer: photos and videos, files, links and voice messages, newest
// first, with the lines each item shows and the source of a grid cell's
// picture.

#include "features/messages/data/chat_attachment.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class ChatSharedMediaController : public QObject {
  Q_OBJECT
public:
  static constexpr int attachmentLimit = 500;
  static constexpr int linkLimit = 300;

  enum class Tab { media, files, links, voice };

  struct Options {
    QString myUserId;
    QString peerUserId;
    QString peerName;
  };
  // Route arguments that are not a map count as empty.
  static Options fromArguments(const QVariant& arguments);

  explicit ChatSharedMediaController(Options options, QObject* parent = nullptr);

  // Reads the conversation's attachment rows, then its link rows; a failed
  // read leaves its lists empty.
  QCoro::Task<> load();

  bool isLoading() const { return m_loading; }
  const QVariantList& rows(Tab tab) const;
  int count(Tab tab) const { return isLoading() ? 0 : int(rows(tab).size()); }

  // Where a grid cell's picture comes from.
  struct Cell {
    enum class Source { inlineBytes, network, placeholder } source = Source::placeholder;
    QByteArray bytes;  // inlineBytes
    QString url;       // network
    QString cacheKey;  // network
    bool video = false;
  };
  static Cell cellOf(const QVariantMap& row);

  // The row's "messageId", else its "id".
  static QString rowId(const QVariantMap& row);
  static std::optional<ChatAttachment> attachmentOf(const QVariantMap& row);
  // The first address in the body, else the whole body.
  static QString linkTitle(const QVariantMap& row);
  // Who sent it, the day, and the size when the attachment has one, each
  // part in a direction isolate.
  QString subtitle(const QVariantMap& row, const std::optional<ChatAttachment>& attachment) const;

Q_SIGNALS:
  void changed();

private:
  Options m_options;
  bool m_loading = true;
  QVariantList m_media, m_files, m_links, m_voice;
};
