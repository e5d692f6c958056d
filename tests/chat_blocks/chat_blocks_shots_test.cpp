// Pictures of the AI chat's building blocks in light, dark and Arabic: the
// composer with chips and out of credits, the sidebar with both sections,
// and a reply with headings, a table, a quote, a picture, a placeholder and
// a code block just copied.

#include "support/look_shots.h"
#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/widgets/ai/ai_chat_composer.h"
#include "core/widgets/ai/ai_chat_markdown.h"
#include "core/widgets/ai/ai_code_block.h"
#include "features/ai_chat/presentation/widgets/ai_chat_sidebar.h"

#include <QBuffer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Paints a band of hues from left to right, so scaling or cropping shows in a picture. At width
// 120 the hue goes from 0 to 297 (119 * 300 / 120), short of coming round to red again.
QByteArray shotPng(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixelColor(x, y, QColor::fromHsv((x * 300 / size.width()) % 360, 160, 220));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Puts a recording presenter in place of the real one for the length of a test.
class ChatBlocksShots : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    // The presenter was registered by its address and is a member of the fixture, so it has to be
    // unregistered before the fixture goes.
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }
  RecordingPresenter presenter;
};

}  // namespace

// Each shot gives a function that builds its widget afresh, the size of the picture, and the
// object names of the parts it is about.
TEST_F(ChatBlocksShots, TheBlocksInEveryLook) {
  LookShots shots(clock);
  const QByteArray picture = shotPng(QSize(120, 90));
  shots.take("chat_blocks", "composer_chips", [&]() -> QWidget* {
    auto* composer = new AiChatComposer({});
    // One chip has a picture that can be decoded, the other a file with no type and filler bytes,
    // so both kinds of chip stand side by side.
    composer->setAttachments({ComposerAttachment{"garden.png", "image/png", picture, picture.size(), true},
                              ComposerAttachment{"wiring-plan.pdf", std::nullopt, QByteArray(1536, 'p'), 1536, false}});
    composer->setText("What is in these?");
    composer->setCanSend(true);
    return composer;
  }, QSize(620, 150),
             {.parts = {"ai-composer-attachments", "ai-composer-chip-0", "ai-composer-chip-1", "ai-composer-box", "ai-composer-send"}});
  shots.take("chat_blocks", "composer_out_of_credits", [&]() -> QWidget* {
    auto* composer = new AiChatComposer({});
    // Disabling hides the send button and shows the live conversation button instead, which is why
    // the parts below name that one.
    composer->setComposerEnabled(false);
    return composer;
  }, QSize(620, 90),
             {.parts = {"ai-composer-box", "ai-composer-conversation"}});
  shots.take("chat_blocks", "sidebar_sections", [&]() -> QWidget* {
    auto* sidebar = new AiChatSidebar({});
    // A fixed time in UTC keeps the pictures from changing with the day or the machine's time
    // zone.
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    // The id serves both the conversation and its single message. The texts go through fromUtf8
    // because they hold Arabic letters and an ellipsis.
    auto room = [&](const char* id, const char* title, bool pinned, const char* last) {
      AiConversation c{id, QString::fromUtf8(title), pinned, when, when, {}};
      c.messages.append(AiChatMessage{id, AiChatRole::assistant, QString::fromUtf8(last), 0, when});
      return c;
    };
    // One pinned room and two unpinned ones are needed for both sections to appear.
    sidebar->setConversations({room("a", "Evening scene", true, "The lamps dim at 21:00 and the heater…"),
                               room("b", "Garden watering", false, "Twice a week, early morning."),
                               room("c", "مصابيح المطبخ", false, "تم تشغيل المصابيح")},
                              "a");
    return sidebar;
  }, QSize(300, 460),
             {.parts = {"ai-chat-sidebar-heading", "ai-chat-sidebar-new-chat", "ai-chat-search", "ai-chat-sidebar-list", "ai-chat-sidebar-settings"}});
  // The picture travels inside the address, so the shot needs no server.
  const QString data = "data:image/png;base64," + QString::fromLatin1(picture.toBase64());
  // The reply is the assistant's, in its own language.
  const QString markdown =
      "# Evening scene\n\n## What runs\n\n| Device | At |\n|---|---|\n| Lamp | 21:00 |\n| Heater | 21:30 |\n\n"
      "> The heater stays off while a window is open.\n\nUse `scene.start()` or read [the guide](https://example.test/guide).\n\n"
      "![The garden](" + data + ")\n\n![Missing plan](ftp://example.test/plan.png)\n\n"
      "```python\n# start the scene\nscene.start(\"evening\", delay=30)  # seconds\n```";
  shots.take("chat_blocks", "reply", [&]() -> QWidget* {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* reply = new AiChatMarkdown(markdown);
    scroll->setWidget(reply);
    // Copying before the shot puts the button in its copied state. A timer on the test's clock
    // ends that state, so it holds while the clock stands still.
    if (auto* code = reply->findChild<AiCodeBlock*>()) code->copy();
    return scroll;
  }, QSize(560, 980),
             {.parts = {"ai-markdown-body", "ai-code-block", "ai-code-language", "ai-code-copy"}, .ownTexts = {markdown}});
}
