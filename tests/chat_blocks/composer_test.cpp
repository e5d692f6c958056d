// The AI chat composer driven by its control keys: Enter sends only what may
// be sent, never while an input method composes; Shift+Enter and Ctrl+Enter
// break the line at the caret or over the selection; the menu's rows; the
// chips with their thumbnails and close buttons.

#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/widgets/ai/ai_chat_composer.h"
#include "l10n/keys/settings.h"

#include <QBuffer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Builds each sheet and taps the row named `tap` in it.
class TappingPresenter final : public RecordingPresenter {
public:
  // The object name of the button to press. A name that matches nothing leaves the result empty,
  // as when a sheet is dismissed.
  QString tap;
  QStringList built;
  // Stands where the app would show a sheet: it builds the panel, presses the chosen row and hands
  // back what the panel reported.
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    // Declared before the panel, and so destroyed after it, because the panel's callback writes
    // here by reference.
    QVariant result;
    std::unique_ptr<QWidget> panel(request.build([&result](const QVariant& v) { result = v; }));
    built << panel->objectName();
    // click() runs its handlers before it returns, so any result is set by the next line. A
    // disabled row ignores the click.
    if (auto* row = panel->findChild<QPushButton*>(tap)) row->click();
    co_return result;
  }
};

// Gives real PNG data of one colour, which the chips can decode into a thumbnail.
QByteArray pngBytes(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Holds a composer whose every action only counts its calls or notes its argument, so the tests
// can tell which action a key or click reached.
class ComposerTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&presenter);
    AiChatComposerActions a;
    a.send = [this] { ++sent; };
    a.chooseModel = [this] { ++models; };
    a.attach = [this] { ++attaches; };
    a.removeAttachment = [this](int i) { removed << i; };
    a.liveConversation = [this] { ++live; };
    composer = std::make_unique<AiChatComposer>(a);
    composer->resize(600, 160);
    // The widget has to be shown, or isVisible() would be false for its buttons whatever their
    // state.
    composer->show();
    input = composer->findChild<QPlainTextEdit*>("ai-chat-input");
    // A fatal failure in SetUp skips the test body, so no test runs with a null input.
    ASSERT_TRUE(input);
  }
  void TearDown() override {
    // The composer goes first, while the presenter and the counters that its actions refer to
    // still exist.
    composer.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }
  // Sets the anchor at start and the caret at end. An end before start makes a backwards
  // selection, and equal values just place the caret.
  void select(int start, int end) {
    QTextCursor c = input->textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the change takes effect only once it is set back.
    input->setTextCursor(c);
  }
  const AppLocalizations& t() const { return AppLocalizations::of(composer.get()); }

  TappingPresenter presenter;
  std::unique_ptr<AiChatComposer> composer;
  // Belongs to the composer and is gone after composer.reset().
  QPlainTextEdit* input = nullptr;
  int sent = 0, models = 0, attaches = 0, live = 0;
  QList<int> removed;
};

}  // namespace

// The send count is carried through the whole test, so each step checks that it rose by one or
// stayed the same.
TEST_F(ComposerTest, EnterSendsOnlyWhatMayBeSent) {
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(sent, 0) << "nothing to send";
  EXPECT_TRUE(input->toPlainText().isEmpty()) << "Enter never breaks the line";
  composer->setCanSend(true);  // an attachment alone may go
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(sent, 1);
  QTest::keyClick(input, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(sent, 2) << "the keypad's Enter too";
  QTest::keyClick(input, Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(sent, 2) << "other modifiers are not bound";

  // While an input method composes, Enter is the method's.
  composer->setText("ni");
  // This text is only a preview of the input method; it isn't part of the document until it is
  // committed.
  QInputMethodEvent composing(QStringLiteral("hao"), {});
  QCoreApplication::sendEvent(input, &composing);
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(sent, 2);
  // A commit string with an empty preview ends the composing, after which Enter belongs to the
  // composer again.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("好"));
  QCoreApplication::sendEvent(input, &commit);
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(sent, 3);

  // Out of credits: text present, still nothing; the dimmed live button and its hint.
  composer->setComposerEnabled(false);
  QTest::keyClick(input, Qt::Key_Return);
  // Sending is still allowed by setCanSend and the field still has text, so it is the disabled
  // state that holds Enter back.
  EXPECT_EQ(sent, 3);
  auto* send = composer->findChild<QPushButton*>("ai-composer-send");
  auto* conversation = composer->findChild<QPushButton*>("ai-composer-conversation");
  EXPECT_FALSE(send->isVisible());
  EXPECT_TRUE(conversation->isVisible());
  EXPECT_FALSE(conversation->isEnabled());
  EXPECT_EQ(input->placeholderText(), t().text(tx::settingsAiChatComposerOutOfCredits));
  composer->setComposerEnabled(true);
  EXPECT_EQ(input->placeholderText(), t().text(tx::settingsAiChatComposerHint));
  EXPECT_TRUE(send->isVisible());
  // The field still holds text. What picks between sending and the live conversation is the flag
  // set here, not the content.
  composer->setCanSend(false);
  QTest::mouseClick(conversation, Qt::LeftButton);
  EXPECT_EQ(live, 1) << "nothing to send: the live conversation";
}

// Each case sets the text and the selection, presses the key, then checks the text, the caret and
// that nothing stays selected.
TEST_F(ComposerTest, ShiftAndCtrlEnterBreakTheLineAtTheCaretOrOverTheSelection) {
  struct Case {
    const char* what;
    QString text;
    int start, end;
    Qt::KeyboardModifiers mods;
    QString expected;
    int caret;
  };
  // The break replaces the selection and the caret lands behind it: in "abc" with b selected the
  // result is "a\nc" and the caret is at 2. Selecting from 2 back to 1 must give the same.
  const std::vector<Case> cases = {
      {"caret between a and b", "ab", 1, 1, Qt::ShiftModifier, "a\nb", 2},
      {"b selected", "abc", 1, 2, Qt::ShiftModifier, "a\nc", 2},
      {"selection made backwards", "abc", 2, 1, Qt::ControlModifier, "a\nc", 2},
      {"at the start", "ab", 0, 0, Qt::ControlModifier, "\nab", 1},
      {"keypad Enter with Shift", "ab", 2, 2, Qt::ShiftModifier | Qt::KeypadModifier, "ab\n", 3},
  };
  for (const Case& c : cases) {
    composer->setText(c.text);
    select(c.start, c.end);
    // The keypad has its own key code, so the case with the keypad modifier sends Key_Enter and
    // the others Key_Return.
    QTest::keyClick(input, (c.mods & Qt::KeypadModifier) ? Qt::Key_Enter : Qt::Key_Return, c.mods);
    EXPECT_EQ(input->toPlainText(), c.expected) << c.what;
    EXPECT_EQ(input->textCursor().position(), c.caret) << c.what;
    EXPECT_FALSE(input->textCursor().hasSelection()) << c.what;
  }
  // A field that never had the caret: the break goes at the end.
  AiChatComposer fresh({});
  fresh.setText("hi");
  QTest::keyClick(fresh.input(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(fresh.input()->toPlainText(), "hi\n");
  // Covers the whole loop too: no break with Shift or Ctrl went out as a message.
  EXPECT_EQ(sent, 0);
}

TEST_F(ComposerTest, TheMenuRowsActOnlyWhenTheyMay) {
  // Builds a new menu each time and returns plain values, since the sheet and its buttons are
  // deleted when the function ends.
  auto rows = [&] {
    std::unique_ptr<QWidget> sheet(composer->buildMenu([](const QVariant&) {}));
    auto* attach = sheet->findChild<QPushButton*>("ai-composer-menu-attach");
    auto* model = sheet->findChild<QPushButton*>("ai-composer-menu-model");
    return std::tuple{attach->isEnabled(), model->isEnabled(), model->text()};
  };
  composer->setModelLabel("   ");
  auto [attachOn, modelOn, label] = rows();
  EXPECT_TRUE(attachOn);
  EXPECT_TRUE(modelOn);
  EXPECT_TRUE(label.endsWith(t().text(tx::settingsAiChatComposerChooseModel))) << "a blank label asks to choose";
  composer->setModelLabel("GPT Lite");
  composer->setComposerEnabled(false);
  // The names from the structured binding are assigned again, so the checks below read the second
  // menu.
  std::tie(attachOn, modelOn, label) = rows();
  EXPECT_FALSE(attachOn) << "no attaching while disabled";
  EXPECT_TRUE(modelOn) << "the model may still be chosen";
  EXPECT_TRUE(label.endsWith(t().text(tx::settingsAiChatComposerModelLabel, "GPT Lite")));

  composer->setComposerEnabled(true);
  presenter.tap = "ai-composer-menu-attach";
  QTest::mouseClick(composer->findChild<QToolButton*>("ai-composer-menu"), Qt::LeftButton);
  // The click starts a task without waiting for it, so the event loop gets a moment to finish it.
  // The direct calls to openMenu below are waited for by runTask.
  QTest::qWait(10);
  EXPECT_EQ(attaches, 1);
  presenter.tap = "ai-composer-menu-model";
  ASSERT_TRUE(runTask(composer->openMenu()));
  EXPECT_EQ(models, 1);
  presenter.tap = "no-such-row";
  ASSERT_TRUE(runTask(composer->openMenu()));
  // The sum is still one attach and one model from the two earlier menus.
  EXPECT_EQ(attaches + models, 2) << "dismissed: nothing";
}

TEST_F(ComposerTest, ChipsShowTheirPicturesOnceAndRemoveByIndex) {
  // Three kinds of chip: a good picture, an image whose bytes can't be decoded, and an empty file
  // that is no image.
  ComposerAttachment photo{"lamp.png", "image/png", pngBytes(QSize(80, 60)), 2048, true};
  ComposerAttachment broken{"broken.png", "image/png", QByteArray("not a picture at all"), 20, true};
  ComposerAttachment empty{"empty.txt", std::nullopt, QByteArray(), 0, false};
  // The counter is shared by all composers, so only its growth is compared.
  const int before = AiChatComposer::thumbnailsDecoded();
  composer->setAttachments({photo, broken, empty});
  // The failed attempt on the broken picture counts as well; the empty file isn't tried.
  EXPECT_EQ(AiChatComposer::thumbnailsDecoded() - before, 2);
  auto thumbIsPlaceholder = [&](int i) {
    return composer->findChild<QWidget*>(QStringLiteral("ai-composer-chip-%1").arg(i))
        ->findChild<QLabel*>("ai-composer-thumb")
        ->property("placeholder")
        .toBool();
  };
  EXPECT_FALSE(thumbIsPlaceholder(0));
  EXPECT_TRUE(thumbIsPlaceholder(1)) << "undecodable: the picture tile";
  EXPECT_TRUE(thumbIsPlaceholder(2));
  // The label follows sizeBytes, set to 2048 above, and not the length of the PNG data.
  EXPECT_EQ(composer->findChild<QWidget*>("ai-composer-chip-0")->findChild<QLabel*>("ai-composer-chip-size")->text(), "2 KB");
  EXPECT_FALSE(composer->findChild<QWidget*>("ai-composer-chip-2")->findChild<QLabel*>("ai-composer-chip-size"))
      << "no size line for 0 bytes";

  // A rebuild with one more chip decodes only the new picture.
  ComposerAttachment second{"b.png", "image/png", pngBytes(QSize(40, 40)), 400, true};
  composer->setAttachments({photo, broken, empty, second});
  // Two from before and one new. The broken picture isn't tried a second time either, so its
  // failure is remembered.
  EXPECT_EQ(AiChatComposer::thumbnailsDecoded() - before, 3);

  // The number in the button's name is the index of the chip, and the same number must reach the
  // remove action.
  QTest::mouseClick(composer->findChild<QToolButton*>("ai-composer-remove-1"), Qt::LeftButton);
  EXPECT_EQ(removed, QList<int>{1});
}
