#pragma once

// Content shared into the app from the desktop (a file manager, a link, the
// command line) over the share channel. The host copies each file into a
// folder private to the user and hands over a share map:
//   {"items": [{"text": "..."} | {"path": "...", "mimeType": "...", "name": "..."}]}
// This service checks and trims it, holds the presenter that shows a
// payload, and keeps one payload pending for when nobody can show it yet.
// Owned by AppRoot.

#include <QList>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct SharedItem {
  std::optional<QString> text;      // a text item: as received, at most maxTextUnits long
  std::optional<QString> path;      // a file item: canonical, inside the share folder
  std::optional<QString> mimeType;  // "application/octet-stream" when the sender gave none
  std::optional<QString> name;      // the file name to show and upload under

  bool isText() const { return text && !text->isEmpty(); }
  bool isFile() const { return path && !path->isEmpty(); }
  bool isImage() const { return mimeType && mimeType->toLower().startsWith(u"image/"); }
  bool isVideo() const { return mimeType && mimeType->toLower().startsWith(u"video/"); }
};

struct SharedPayload {
  QList<SharedItem> items;

  bool isEmpty() const { return items.isEmpty(); }
  bool isNotEmpty() const { return !items.isEmpty(); }
  QList<SharedItem> texts() const;
  QList<SharedItem> files() const;
  // Every text joined by line feeds, trimmed.
  QString combinedText() const;
};
Q_DECLARE_METATYPE(SharedPayload)

class SharedIntentService {
  friend class AppRoot;
public:
  static constexpr const char* channelName = "com.halvix.halvix/share";
  static constexpr int maxItems = 20;
  static constexpr int maxTextUnits = 20000;
  static constexpr qint64 maxFileBytes = 10 * 1024 * 1024;
  static constexpr qint64 sweepAgeSeconds = 24 * 3600;

  static SharedIntentService& instance();

  // Once: takes calls of the share channel and listens for later shares;
  // copies left from earlier runs that are older than a day go.
  void initialize();
  bool isInitialized() const { return m_initialized; }
  void setPresenter(std::function<void(SharedPayload)> presenter) { m_presenter = std::move(presenter); }
  // Asks the channel for what was shared at launch. Never fails: without a
  // native side nothing arrives.
  QCoro::Task<> checkInitialShare();
  // Hands the pending payload to the presenter, when both exist.
  void flushBuffered();
  // Keeps `payload` for later; the copies of a payload it replaces are deleted.
  void buffer(SharedPayload payload);
  const std::optional<SharedPayload>& pending() const { return m_pending; }
  // Deletes the payload's file copies that still exist.
  static void cleanUp(const SharedPayload& payload);

  // The checked payload of a share map; none when nothing survives. Throws
  // std::invalid_argument when a "mimeType" or "name" is neither text nor absent.
  std::optional<SharedPayload> sanitize(const QVariant& arguments);
  // The share folder in canonical form, made private on first use; empty when
  // it cannot be made or is not the user's own with mode 0700.
  QString shareRoot();
  // Where the share folder lives: <app cache>/halvix_share.
  static QString shareFolderPath();
  // Handles a call from the native side ("onShared" with a share map).
  QVariant handleNative(const QString& method, const QVariant& arguments);

private:
  SharedIntentService() = default;
  void deliver(SharedPayload payload);
  void sweepOldCopies();
  static QCoro::Task<> listen(SharedIntentService* self);

  bool m_initialized = false;
  std::function<void(SharedPayload)> m_presenter;
  std::optional<SharedPayload> m_pending;
  std::optional<QString> m_shareRoot;
};
