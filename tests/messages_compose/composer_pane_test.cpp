// The composer pane offscreen: its keys, the field's one to five lines, the
// buttons each mode offers, the edit and reply banners, and shots in light,
// dark and Arabic.

#include "messages_compose/compose_world.h"

#include "features/messages/presentation/widgets/composer_format_bar.h"

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "features/messages/presentation/controller/dm_schedule_flow.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "features/messages/presentation/controller/dm_attachment_sender.h"
#include "features/messages/presentation/controller/dm_voice_sender.h"
#include "features/messages/presentation/widgets/dm_composer_pane.h"

#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/presentation/controller/round_video_note_session.h"
#include "recording/voice_notes_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTableView>
#include <QTextCursor>

#include <functional>
#include <memory>

namespace {

// A recorder that writes a small take when stopped.
class TakeRecorder final : public AudioRecorder {
public:
  // Kept from start, because stop is given no path and must still write and return the same take.
  QString path;
  QCoro::Task<bool> hasPermission() override { co_return true; }
  QCoro::Task<> start(QString take, VoiceRecordingSettings) override {
    path = take;
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override {
    QFile file(path);
    // These bytes come back in the hold-to-record test, which expects them base64-encoded in the
    // SendVoice call. Change them in both places.
    if (file.open(QIODevice::WriteOnly)) file.write("ftyp-voice");
    co_return std::optional<QString>(path);
  }
};

// The composer with that recorder, its notices kept.
class RecordingComposer final : public DmComposerPane {
public:
  using DmComposerPane::DmComposerPane;
  QStringList notices;
  QStringList announced;

protected:
  void showNotice(const QString& text) override { notices << text; }
  void announce(const QString& text) override { announced << text; }
  std::unique_ptr<VoiceNoteRecorder> makeVoiceRecorder() override {
    return std::make_unique<VoiceNoteRecorder>(std::make_unique<TakeRecorder>());
  }
};

// Puts a real composer pane on top of the signed-in world. The pane is a top-level widget that is
// shown but kept off the screen, so visibility, focus and layout work as in a window.
class ComposerPaneTest : public ComposeWorld {
protected:
  void SetUp() override {
    ComposeWorld::SetUp();
    // The order follows the references: the voice sender holds on to the attachment sender, and
    // the pane is given the text and voice senders. TearDown therefore goes backwards, from the
    // pane to the attachments, before the base fixture drops the text sender.
    attachments = std::make_unique<DmAttachmentSender>("me");
    voice = std::make_unique<DmVoiceSender>("me", *attachments);
    (void)::VoiceNotesTest::installRecordingHaptics();
    pane = std::make_unique<RecordingComposer>(*sender, *voice);
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->resize(420, pane->sizeHint().height());
    pane->show();
  }
  void TearDown() override {
    pane.reset();
    voice.reset();
    attachments.reset();
    ComposeWorld::TearDown();
  }
  template <typename T = QWidget>
  T* child(const char* key) const {
    // Looks the widget up by object name and type, and gives null when either does not match.
    return pane->findChild<T*>(QString::fromLatin1(key));
  }
  QPlainTextEdit* input() const { return child<QPlainTextEdit>("composer-input"); }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(input(), key, modifiers); }
  // Qt calls a widget visible only if its parents are shown too, so this relies on the pane having
  // been shown in SetUp. A name that is not found also reads as not shown, so a renamed widget
  // must be renamed in the tests that expect it hidden.
  bool shown(const char* key) const { return child(key) && child(key)->isVisible(); }
  void settle() {
    // No layout surrounds the pane, so it does not grow or shrink by itself when its size hint
    // changes. The width stays at 420 to keep line wrapping and pictures comparable.
    pane->resize(420, pane->sizeHint().height());
    // The right-hand button's cross-fade is over.
    QTest::qWait(200);
  }

  // Runs `take` once in each look (light, dark, Arabic right to left) with that look's name.
  void forEachLook(const std::function<void(const QString& look)>& take) {
    auto& host = HalvixThemeHost::instance();
    host.setAnimationsEnabled(false);
    const auto light = HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light);
    const auto dark = HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark);
    struct Look {
      const char* name;
      HalvixThemeMode mode;
      const char* language;
    };
    for (const Look look : {Look{"light", HalvixThemeMode::light, "en"}, Look{"dark", HalvixThemeMode::dark, "en"},
                            Look{"rtl", HalvixThemeMode::light, "ar"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(QString::fromLatin1(look.language))));
      host.setThemes(light, dark, look.mode);
      pane->setLayoutDirection(QLatin1String(look.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
      sender->setText(sender->text());
      settle();
      take(QString::fromLatin1(look.name));
    }
    // The locale and the theme host are shared by the whole process, so the chosen language is
    // cleared and the light theme put back. Otherwise the steps after this call would compare
    // English texts against an Arabic pane.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    pane->setLayoutDirection(Qt::LeftToRight);
    host.setThemes(light, dark, HalvixThemeMode::light);
    settle();
  }
  static QString shotPath(const QString& name, const QString& look) {
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("messages_composer"));
    // Saving a picture does not create folders, so the folder is made first. For example,
    // "composer_typed" in the look "rtl" becomes messages_composer/composer_typed_rtl.png, below
    // HALVIX_SHOT_DIR or, if that is unset, the temp folder.
    QDir().mkpath(dir.path());
    return dir.filePath(QStringLiteral("%1_%2.png").arg(name, look));
  }
  void shoot(const QString& name) {
    forEachLook([&](const QString& look) { EXPECT_TRUE(pane->grab().save(shotPath(name, look))); });
  }

  std::unique_ptr<DmAttachmentSender> attachments;
  std::unique_ptr<DmVoiceSender> voice;
  std::unique_ptr<RecordingComposer> pane;
};

}  // namespace

TEST_F(ComposerPaneTest, EnterSendsShiftOrCtrlEnterBreaksTheLineAndEscapeLeavesAnEdit) {
  openPeer();
  input()->setFocus();
  QTest::keyClicks(input(), "ab");
  QTextCursor caret = input()->textCursor();
  // The caret stands between "a" and "b", so the break has to go in at the caret and not at the
  // end: "ab" becomes "a\nb" and the caret moves from 1 to 2.
  caret.setPosition(1);
  input()->setTextCursor(caret);
  press(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(sender->text(), "a\nb");
  EXPECT_EQ(input()->textCursor().position(), 2) << "the caret after the break";
  caret = input()->textCursor();
  // Selects the "b", which lies between positions 2 and 3 of "a\nb". The break replaces it, which
  // leaves "a\n\n".
  caret.setPosition(2);
  caret.setPosition(3, QTextCursor::KeepAnchor);
  input()->setTextCursor(caret);
  press(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(sender->text(), "a\n\n") << "the selection gives way to the break";

  press(Qt::Key_Escape);
  EXPECT_EQ(sender->text(), "a\n\n") << "Escape does nothing outside an edit";
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return sent.size() == 1; }));
  // The field held "a\n\n"; the two breaks at the end are trimmed before the text goes out.
  EXPECT_EQ(sent.first(), "a");
  EXPECT_EQ(input()->toPlainText(), "");

  // Only blanks: Enter sends nothing.
  QTest::keyClicks(input(), "   ");
  press(Qt::Key_Return);
  // Nothing can be waited for when nothing should happen, so a short fixed wait gives a wrong send
  // time to arrive. The count stays at the 1 from the send above.
  QTest::qWait(50);
  EXPECT_EQ(sent.size(), 1);

  sender->startEdit({{"id", "m1"}, {"from", "me"}, {"body", "before"}});
  EXPECT_EQ(input()->toPlainText(), "before");
  press(Qt::Key_Escape);
  EXPECT_FALSE(sender->isEditing());
  EXPECT_EQ(input()->toPlainText(), "");
}

TEST_F(ComposerPaneTest, TheFieldShowsOneToFiveLines) {
  struct Case {
    QString text;
    int lines;
  };
  // The one-line cases must come first, since they set the height the taller ones are compared
  // with. Seven lines still show as five, and an empty field counts as one line.
  const Case cases[] = {{"", 1}, {"one", 1}, {"1\n2\n3", 3}, {"1\n2\n3\n4\n5", 5}, {"1\n2\n3\n4\n5\n6\n7", 5}};
  open("peer");
  settle();
  // Measured before any setText, so that the last check compares a field that was filled and
  // emptied with one that never held text.
  const int untouched = input()->height();
  int oneLine = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    sender->setText(c.text);
    settle();
    EXPECT_EQ(pane->visibleLines(), c.lines);
    if (c.lines == 1) oneLine = input()->height();
    EXPECT_EQ(input()->height() > oneLine, c.lines > 1);
  }
  sender->setText("");
  settle();
  EXPECT_EQ(input()->height(), untouched) << "an emptied field is as tall as one never typed in";
}

TEST_F(ComposerPaneTest, EachModeOffersItsButtonsAndBanners) {
  open("peer");
  struct Case {
    const char* name;
    std::function<void()> enter;
    bool attach, send, mic, edit, reply;
  };
  // The cases run in order on one composer and build on each other. The last one starts no reply
  // of its own: the reply from the case before is still open, which is why both banners are
  // expected.
  const Case cases[] = {
      {"empty", [&] { sender->setText(""); }, true, false, true, false, false},
      {"typed", [&] { sender->setText("hi"); }, true, true, false, false, false},
      {"replying", [&] { sender->startReply({{"id", "m2"}, {"from", "peer"}, {"type", "voice"}}); }, true, false, true,
       false, true},
      {"editing while replying", [&] { sender->startEdit({{"id", "m1"}, {"body", "old"}}); }, false, true, false, true,
       true},
  };
  pane->setNameOf([](const QString& id) { return id == "peer" ? QStringLiteral("Mia Stone") : QString(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.enter();
    settle();
    EXPECT_EQ(shown("composer-attach"), c.attach);
    EXPECT_EQ(shown("composer-send"), c.send);
    EXPECT_EQ(shown("composer-mic"), c.mic);
    EXPECT_EQ(shown("composer-edit-banner"), c.edit);
    EXPECT_EQ(shown("composer-reply-banner"), c.reply);
  }
  EXPECT_EQ(child<QLabel>("composer-reply-title")->property("fullText").toString(), "Replying to Mia Stone");
  // The quoted message has a type but no body, so the banner names the kind of message instead of
  // quoting it.
  EXPECT_EQ(child<QLabel>("composer-reply-text")->property("fullText").toString(), "Voice message");
  auto* bar = pane->findChild<ComposerFormatBar*>();
  ASSERT_TRUE(bar) << "the format bar lives in the composer";
  EXPECT_FALSE(bar->isOpen()) << "closed while nothing is selected";
  // The closed bar is still a child of the pane but takes no height, so it adds no gap above the
  // field.
  EXPECT_EQ(bar->height(), 0);
  pane->setFormatBar(nullptr);
  EXPECT_FALSE(shown("composer-format-slot"));
}

TEST_F(ComposerPaneTest, TheEditBannerCutsAfterFiftyCharacters) {
  const QString fifty(50, QChar('x'));
  EXPECT_EQ(DmComposerPane::editPreview(fifty), fifty);
  // The limit is tested on both sides: 50 characters stay whole, while 51 become the first 50
  // followed by three dots, 53 in all.
  EXPECT_EQ(DmComposerPane::editPreview(fifty + "y"), fifty + "...");
}

TEST_F(ComposerPaneTest, Shots) {
  open("peer");
  pane->setNameOf([](const QString&) { return QStringLiteral("Mia Stone"); });
  shoot("composer_empty");
  sender->setText("See you at eight?");
  shoot("composer_typed");
  sender->setText("");
  sender->startReply({{"id", "m2"}, {"from", "peer"}, {"body", "Shall we take the early train tomorrow morning?"}});
  shoot("composer_reply");
  // A reply stays open when an edit starts, so it is cancelled first; otherwise the edit picture
  // would show both banners.
  sender->cancelReply();
  sender->startEdit({{"id", "m1"}, {"body", "The meeting moved to Thursday at the usual place, bring the plans please"}});
  shoot("composer_edit");
  sender->cancelEdit();
  // Selected text opens the format bar above the field.
  sender->setText("See you at eight?");
  auto* input = pane->findChild<QPlainTextEdit*>("composer-input");
  input->setFocus();
  QTextCursor cursor = input->textCursor();
  // Positions 8 to 16 cover "at eight" in "See you at eight?", without the question mark.
  cursor.setPosition(8);
  cursor.setPosition(16, QTextCursor::KeepAnchor);
  input->setTextCursor(cursor);
  settle();
  auto* bar = pane->findChild<ComposerFormatBar*>();
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->isOpen());
  shoot("composer_format_bar");
}

namespace {

// Builds each dialog it is asked for, keeps a picture of it and answers nothing.
class PicturingPresenter final : public HalvixOverlayPresenter {
public:
  // Where the next picture goes. The test sets it before each prompt, because the presenter is not
  // told which dialog it is building.
  QString file;
  QStringList saved;
  QCoro::Task<QVariant> present(QWidget* context, Request request) override {
    std::unique_ptr<QWidget> panel(request.build([](const QVariant&) {}));
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    // The dialog is built without a parent and so inherits no direction. Without this copy the
    // Arabic pictures would not follow the pane's right-to-left layout.
    if (context) panel->setLayoutDirection(context->layoutDirection());
    panel->resize(panel->sizeHint().expandedTo(QSize(360, 0)));
    panel->show();
    QTest::qWait(30);
    if (panel->grab().save(file)) saved << file;
    co_return QVariant();
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

}  // namespace

TEST_F(ComposerPaneTest, TheScheduleDialogsShots) {
  open("peer");
  PicturingPresenter presenter;
  // The presenter lives on this test's stack, so the shared instance has to be cleared before the
  // test returns.
  HalvixOverlayPresenter::setInstance(&presenter);
  const DmSchedulePrompts prompts = DmSchedulePrompts::dialogs(pane.get());
  const QDate today = clock.nowUtc().toLocalTime().date();
  forEachLook([&](const QString& look) {
    presenter.file = shotPath("schedule_day", look);
    EXPECT_FALSE(taskResult(prompts.pickDay(today, today.addDays(365)))) << "nothing chosen, nothing scheduled";
    presenter.file = shotPath("schedule_time", look);
    EXPECT_FALSE(taskResult(prompts.pickTime(QTime(17, 5))));
  });
  HalvixOverlayPresenter::setInstance(nullptr);
  // Two dialogs in three looks make six pictures. Only those that were really written to disk are
  // counted.
  EXPECT_EQ(presenter.saved.size(), 6);
}

TEST_F(ComposerPaneTest, AHeldNoteGoesAsVoiceAndAShortOneIsCancelledWithTheHint) {
  openPeer();
  chatHub.onInvoke("SendVoice", HubAnswer::ok());
  voice->openConversation("peer", &rows);
  HoldToRecordController& rec = pane->holdRecordController();
  // Plays one press on the test clock: 512 ms to begin with, then the held time, so hold(600)
  // lasts 1112 ms in all. Events are processed after each advance so that due work runs before the
  // next step. After the release, 40 steps of 16 ms give another 640 ms for what the release set
  // off.
  const auto hold = [&](int heldMs, const std::function<void()>& whileHeld = {}) {
    rec.pointerDown(300, 600);
    clock.advance(Millis(512));
    QCoreApplication::processEvents();
    clock.advance(Millis(heldMs));
    QCoreApplication::processEvents();
    if (whileHeld) whileHeld();
    rec.pointerUp();
    for (int i = 0; i < 40; ++i) {
      clock.advance(Millis(16));
      QCoreApplication::processEvents();
    }
  };
  hold(600);
  // The short hold gives two notices, the cancellation and then the hint. Waiting for both keeps
  // the comparison below from running between them.
  ASSERT_TRUE(waitFor([&] { return pane->notices.size() == 2; }));
  EXPECT_EQ(pane->notices, (QStringList{"Recording cancelled", "Hold to record · tap to switch between voice and video"}));
  EXPECT_TRUE(calls("SendVoice").isEmpty());

  hold(1500, [&] {
    settle();
    EXPECT_TRUE(shown("composer-record-panel"));
    EXPECT_FALSE(shown("composer-attach"));
    EXPECT_FALSE(input()->isVisible());
    shoot("composer_record_held");
  });
  ASSERT_TRUE(waitFor([&] { return calls("SendVoice").size() == 1; }, 10000));
  EXPECT_EQ(calls("SendVoice").first().arguments[1].toString(), QString::fromLatin1(QByteArray("ftyp-voice").toBase64()));
  ASSERT_TRUE(waitFor([&] { return value(rows.at(0), "sendStatus") == "sent"; }));
  EXPECT_TRUE(::VoiceNotesTest::takesLeft().isEmpty()) << "no take is left behind";

  rec.startHandsFree();
  ASSERT_TRUE(waitFor([&] { return rec.isLocked(); }));
  // Every fifth second recorded is told to the screen reader, never the start.
  pane->announced.clear();
  // Eleven seconds pass the fifth and the tenth but not the fifteenth, so exactly two
  // announcements are due. The list was cleared after the lock, which keeps anything said during
  // the earlier holds out of the count.
  for (int i = 0; i < 11; ++i) {
    clock.advance(Millis(1000));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(pane->announced, (QStringList{"Recording, 5 seconds", "Recording, 10 seconds"}));
  settle();
  EXPECT_TRUE(shown("composer-locked"));
  shoot("composer_record_locked");
  rec.lockedCancel();
  for (int i = 0; i < 40; ++i) {
    clock.advance(Millis(16));
    QCoreApplication::processEvents();
  }
  // Cancelling must both end the recording and remove its take, so the test waits until the two
  // hold together.
  ASSERT_TRUE(waitFor([&] { return ::VoiceNotesTest::takesLeft().isEmpty() && !rec.isRecording(); }));
}

namespace {

// Shows each dialog inside the window it is asked over, as the app's overlay does, and keeps it open.
class InWindowPresenter final : public HalvixOverlayPresenter {
public:
  // Keeps the dialog alive after present has returned. It is also a child of the window, which
  // would delete it as well, so it must be released before that window is destroyed.
  std::unique_ptr<QWidget> panel;
  QCoro::Task<QVariant> present(QWidget* context, Request request) override {
    panel.reset(request.build([](const QVariant&) {}));
    // Once it has a parent, the dialog takes over the window's locale, and with it the first day
    // of the week. This happens after the dialog was built, which is the moment the day picker
    // test is about.
    panel->setParent(context->window());
    panel->show();
    QTest::qWait(30);
    co_return QVariant();
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

}  // namespace

TEST_F(ComposerPaneTest, TheDayPickerHighlightsTheDayItStartsOnWhicheverDayTheWeekBegins) {
  open("peer");
  InWindowPresenter presenter;
  HalvixOverlayPresenter::setInstance(&presenter);
  // The page's weeks begin on another day than those of a widget made without a parent.
  const QLocale other = QLocale().firstDayOfWeek() == Qt::Monday ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                                  : QLocale(QLocale::German, QLocale::Germany);
  ASSERT_NE(other.firstDayOfWeek(), QLocale().firstDayOfWeek());
  pane->setLocale(other);
  const QDate day(2026, 12, 19);
  (void)taskResult(DmSchedulePrompts::dialogs(pane.get()).pickDay(day, day.addDays(365)));
  auto* table = presenter.panel ? presenter.panel->findChild<QTableView*>() : nullptr;
  ASSERT_TRUE(table);
  const QModelIndexList picked = table->selectionModel()->selectedIndexes();
  ASSERT_EQ(picked.size(), 1);
  // The number 19 occurs once in a month's grid, as the days shown from neighbouring months are
  // late or early ones. A highlight left in the column of the old week start would land on another
  // day.
  EXPECT_EQ(picked.first().data().toString(), QStringLiteral("19")) << "the highlighted cell is the day given";
  presenter.panel.reset();
  HalvixOverlayPresenter::setInstance(nullptr);
}
