#pragma once

// Shared by the recording tests: one log that the owner's actions and the
// haptic cues both write to, so their order can be checked together.

#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/presentation/controller/hold_to_record_controller.h"
#include "platform/haptics.h"

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/i18n/locale_controller.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QWidget>

#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace VoiceNotesTest {

using Log = std::shared_ptr<std::vector<std::string>>;

inline std::string actionName(HoldToRecordAction action) {
  static const char* const names[] = {"modeToggled", "startRecorder", "stopAndSend", "stopAndReview", "stopAndDiscard", "tooShort"};
  return names[int(action)];
}

class RecordingHaptics final : public Haptics {
public:
  explicit RecordingHaptics(Log log) : m_log(std::move(log)) {}
  void play(HapticCue cue) override {
    static const char* const names[] = {"selection", "light", "medium", "heavy"};
    m_log->push_back(std::string("haptic:") + names[int(cue)]);
  }

private:
  Log m_log;
};

// Installs recording haptics and gives an owner callback writing to the same log.
inline Log installRecordingHaptics() {
  auto log = std::make_shared<std::vector<std::string>>();
  Haptics::setInstance(std::make_unique<RecordingHaptics>(log));
  return log;
}

// A recorder that records nothing but writes a few bytes as its take when
// stopped; `permission` is what it answers when asked for the microphone.
class SmallTakeRecorder final : public AudioRecorder {
public:
  bool permission = true;
  QString path;
  QCoro::Task<bool> hasPermission() override { co_return permission; }
  QCoro::Task<> start(QString take, VoiceRecordingSettings) override {
    path = take;
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("ftyp-note");
    co_return std::optional<QString>(path);
  }
};

// The takes in the private notes folder.
inline QStringList takesLeft() {
  return QDir(VoiceNoteRecorder::takeFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Saves `page` as shots/recording/<name>_<look>.png in light, dark and
// Arabic (right to left); `prepare` runs after each switch, before the grab.
inline void shootInEveryLook(QWidget& page, const QString& name, const std::function<void()>& prepare = {}) {
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("recording"));
  QDir().mkpath(dir.path());
  struct Look {
    const char* name;
    HalvixThemeMode mode;
    const char* language;
  };
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  for (const Look look : {Look{"light", HalvixThemeMode::light, "en"}, Look{"dark", HalvixThemeMode::dark, "en"},
                          Look{"ar", HalvixThemeMode::light, "ar"}}) {
    runTask(LocaleController::instance().setLocale(AppLocale(QString::fromLatin1(look.language))));
    host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light),
                   HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark), look.mode);
    page.setLayoutDirection(QString::fromLatin1(look.language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    QCoreApplication::processEvents();
    if (prepare) prepare();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.grab().save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, QLatin1String(look.name)))));
  }
  runTask(LocaleController::instance().setLocale(std::nullopt));
  page.setLayoutDirection(Qt::LeftToRight);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark),
                 HalvixThemeMode::light);
  QCoreApplication::processEvents();
}

}  // namespace VoiceNotesTest
