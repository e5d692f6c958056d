// Opening a received file: ordinary documents go to the system's default
// application, while programs, scripts and shortcuts are never launched:
// the user is told the type and may show the file in its folder.

#include "features/messages/services/chat_file_opening.h"
#include "platform/file_opener.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace {

// Runs ChatFileOpening::open with both of its outward effects replaced by recorders. The opener
// here writes its calls to the fixture's log, and the presenter below answers a dialog with a
// preset bool while keeping the words it showed. A case sets the answer, awaits the outcome, then
// compares outcome, log and dialog texts. Log and texts both accumulate, so they are cleared
// before each case.
class RecordingOpener : public FileOpener {
public:
  // The list is borrowed: the fixture owns it and reads it after each call.
  explicit RecordingOpener(QStringList* log) : m_log(log) {}
  bool open(const QString& path) override {
    m_log->append("open " + path);
    return true;
  }
  bool showInFolder(const QString& path) override {
    m_log->append("folder " + path);
    return true;
  }

private:
  QStringList* m_log;
};

// Answers every dialog with `answer` and keeps the texts it showed.
class AnsweringPresenter : public HalvixOverlayPresenter {
public:
  bool answer = false;
  QStringList texts;
  // Nobody clicks here: the panel is built, read and destroyed, and the preset answer is returned
  // whatever the buttons would report. The result variable is declared before the panel, so the
  // callback's reference stays valid until the panel is gone.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    QVariant result;
    std::unique_ptr<QWidget> panel(request.build([&result](const QVariant& v) { result = v; }));
    for (auto* label : panel->findChildren<QLabel*>()) texts << label->text();
    for (auto* button : panel->findChildren<HalvixButton*>()) texts << button->label();
    // A picture of the dialog is written only when the variable names a folder, so ordinary runs
    // leave no files.
    if (const QByteArray dir = qgetenv("HALVIX_SHOT_DIR"); !dir.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(dir) + "/chat_media");
      panel->resize(360, panel->sizeHint().height());
      panel->grab().save(QString::fromLocal8Bit(dir) + "/chat_media/unsafe_file_dialog.png");
    }
    co_return QVariant(answer);
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

}  // namespace

class FileOpening : public TestWorld {
protected:
  // The opener is handed over, while the presenter is lent by address and has to be withdrawn in
  // TearDown before the fixture's members are destroyed.
  void SetUp() override {
    TestWorld::SetUp();
    FileOpener::setInstance(std::make_unique<RecordingOpener>(&log));
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override { HalvixOverlayPresenter::setInstance(nullptr); }

  QStringList log;
  AnsweringPresenter presenter;
  QWidget host;
};

TEST(FileOpeningTypes, WhatCountsAsLaunchable) {
  struct Case {
    const char* path;
    const char* type;
  };
  // Upper case is folded, and a trailing dot and space do not hide the type: "x.exe. " still gives
  // "exe". A bare name such as "sh" has no extension and gives an empty string.
  const Case cases[] = {
      {"/m/x.sh", "sh"},          {"/m/x.desktop", "desktop"}, {"/m/SETUP.EXE", "exe"},   {"/m/run.bat", "bat"},
      {"/m/a.cmd", "cmd"},        {"/m/a.ps1", "ps1"},         {"/m/a.vbs", "vbs"},       {"/m/a.js", "js"},
      {"/m/a.hta", "hta"},        {"/m/a.msi", "msi"},         {"/m/a.scr", "scr"},       {"/m/a.jar", "jar"},
      {"/m/a.lnk", "lnk"},        {"/m/Tool.AppImage", "appimage"}, {"/m/x.exe. ", "exe"}, {"/m/report.pdf", ""},
      {"/m/photo.jpg", ""},       {"/m/notes", ""},            {"/m/sh", ""},             {"/m/archive.tar.gz", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChatFileOpening::launchableType(c.path), c.type) << c.path;
}

TEST_F(FileOpening, ProgramsAreNeverLaunched) {
  struct Case {
    QString path;
    bool showInFolder;
    ChatFileOpening::Outcome outcome;
    QStringList calls;
  };
  // The test creates none of these files, so the expected outcomes follow from the name and the
  // dialog's answer alone.
  const QString dirPath = dir.path();
  const Case cases[] = {
      {dirPath + "/report.pdf", false, ChatFileOpening::Outcome::opened, {"open " + dirPath + "/report.pdf"}},
      {dirPath + "/x.sh", false, ChatFileOpening::Outcome::refused, {}},
      {dirPath + "/x.desktop", false, ChatFileOpening::Outcome::refused, {}},
      {dirPath + "/x.sh", true, ChatFileOpening::Outcome::shownInFolder, {"folder " + dirPath + "/x.sh"}},
  };
  for (const auto& c : cases) {
    log.clear();
    presenter.texts.clear();
    presenter.answer = c.showInFolder;
    const auto outcome = runTask(ChatFileOpening::open(&host, c.path));
    ASSERT_TRUE(outcome) << c.path.toStdString();
    EXPECT_EQ(*outcome, c.outcome) << c.path.toStdString();
    EXPECT_EQ(log, c.calls) << c.path.toStdString();
    // The type also decides whether a dialog is expected: "sh" must appear as ".sh" between the
    // two direction marks, while the empty type of report.pdf must leave no dialog text.
    const QString type = ChatFileOpening::launchableType(c.path);
    if (!type.isEmpty()) {
      // Kept whole as one left-to-right run, whichever way the sentence reads.
      EXPECT_TRUE(presenter.texts.join("\n").contains(QChar(0x2066) + QStringLiteral(".") + type + QChar(0x2069)))
          << presenter.texts.join(" | ").toStdString();
      EXPECT_TRUE(presenter.texts.contains("Show in folder")) << presenter.texts.join(" | ").toStdString();
      EXPECT_TRUE(presenter.texts.contains("Cancel")) << presenter.texts.join(" | ").toStdString();
    } else {
      EXPECT_TRUE(presenter.texts.isEmpty());
    }
  }
}
