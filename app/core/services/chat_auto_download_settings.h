#pragma once

// When received chat media is fetched as soon as its bubble is shown: one
// rule per media kind, kept in this computer's preferences under
// "halvix:chatAutoDownload:<kind>:v1", judged against the current network
// links, and a total a day over all kinds ("halvix:chatAutoDownload:dayLimit:v1",
// bytes, 0 for none; 512 MiB unless set), past which media wait to be asked
// for. Defaults: photos over Wi-Fi, videos and files never.

#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class AutoDownloadMedia { photos, videos, files };
enum class AutoDownloadVerdict { fetch, notNow, dayLimitReached };
enum class AutoDownloadRule {
  wifi,    // only over an unmetered link
  always,  // also over mobile data
  never,   // only on request
};

class ChatAutoDownloadSettings {
public:
  static constexpr qint64 defaultDayLimitBytes = 512LL * 1024 * 1024;

  static QString mediaName(AutoDownloadMedia media);
  // The text a rule is stored under.
  static QString storedText(AutoDownloadRule rule);
  static std::optional<AutoDownloadRule> ruleNamed(const QString& text);
  static AutoDownloadRule defaultRule(AutoDownloadMedia media);
  // image → photos, video → videos, audio and anything else → files.
  static AutoDownloadMedia mediaOf(const QString& attachmentKind);
  static QString prefsKey(AutoDownloadMedia media);

  // Reads the stored rules once per process.
  static void load();
  static AutoDownloadRule ruleFor(AutoDownloadMedia media);
  // In effect at once; a failed write leaves it for this run only.
  static void setRule(AutoDownloadMedia media, AutoDownloadRule rule);
  // Whether an attachment of this kind ("image", "video", "audio", "file")
  // and size (0: not told) may be fetched now. A failing link query, or a
  // size that would pass the day's total, answers false.
  static QCoro::Task<bool> shouldAutoDownload(QString attachmentKind, qint64 sizeBytes = 0);
  // The same, saying when it is the day's total that stops it.
  static QCoro::Task<AutoDownloadVerdict> verdictFor(QString attachmentKind, qint64 sizeBytes);

  // The total a day; 0 means none.
  static qint64 dayLimitBytes();
  static void setDayLimitBytes(qint64 bytes);
  // What was fetched unasked on `day` (local date), in bytes.
  static qint64 fetchedOn(const QDate& day);
  // A download that started unasked finished with `bytes`.
  static void noteFetched(qint64 bytes);
  // True once a day, the first time the total stopped a download: the user is told then.
  static bool takeLimitNotice();
};
