#pragma once

// When received chat media is fetched as soon as its bubble is shown: one
// rule per media kind, kept in this computer's preferences under
// "halvix:chatAutoDownload:<kind>:v1", judged against the current network
// links. Defaults: photos over Wi-Fi, videos and files never.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class AutoDownloadMedia { photos, videos, files };
enum class AutoDownloadRule {
  wifi,    // only over an unmetered link
  always,  // also over mobile data
  never,   // only on request
};

class ChatAutoDownloadSettings {
public:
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
  // may be fetched now. A failing link query answers false.
  static QCoro::Task<bool> shouldAutoDownload(QString attachmentKind);
};
