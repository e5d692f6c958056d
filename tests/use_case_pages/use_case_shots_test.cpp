// Pictures of the use-case pages in the light and dark looks and in Arabic.

#include "use_case_pages/use_case_support.h"

#include "support/look_shots.h"

#include "features/local_ai/presentation/use_cases/ask_image/ask_image_page.h"
#include "features/local_ai/presentation/use_cases/chat/chat_page.h"
#include "features/local_ai/presentation/use_cases/stt/stt_page.h"
#include "features/local_ai/presentation/use_cases/tts/tts_page.h"
#include "platform/gallery_picker.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace localai {
namespace {

class ShotEngine final : public SttEngine {
public:
  SttEngineKind kind() const override { return SttEngineKind::system; }
  QCoro::Task<SttReadiness> prepare(QString) override { co_return SttReadiness{true, {}}; }
  // Calls the listener before it returns: two finals fill the transcript and the partial stays
  // open, so both labels have text once toggleListen is done.
  QCoro::Task<> listen(QString, QStringList, SttResultListener listener) override {
    listener(QStringLiteral("Turn on the kitchen light."), true);
    listener(QStringLiteral("And lock the front door"), true);
    listener(QStringLiteral("at ten"), false);
    co_return;
  }
  void stop() override {}
};

// Accepts each call and plays nothing. The rate and the listener are left to the base class, as no
// events are needed for a picture.
class ShotVoices final : public SystemSpeechHandle {
public:
  QCoro::Task<> setLanguage(QString) override { co_return; }
  QCoro::Task<> setVoice(QVariantMap) override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> setPitch(double) override { co_return; }
  QCoro::Task<std::optional<int>> speak(QString) override { co_return 1; }
  QCoro::Task<> stop() override { co_return; }
  // The list must not be empty, because the page hides its voice picker when there are no voices.
  QCoro::Task<QVariant> getVoices() override {
    QVariantMap en{{"name", "English_(America)"}, {"locale", "en-us"}};
    QVariantMap ar{{"name", "Arabic"}, {"locale", "ar"}};
    co_return QVariant(QVariantList{en, ar});
  }
  QCoro::Task<> awaitSpeakCompletion(bool) override { co_return; }
};

// Answers with the path it was given, whatever size limits are asked for, so no gallery opens.
class ShotPicture final : public GalleryPicker {
public:
  explicit ShotPicture(QString path) : m_path(std::move(path)) {}
  QCoro::Task<std::optional<QString>> pickImage(int, int) override {
    const QString path = m_path;
    co_return path;
  }

private:
  QString m_path;
};

class UseCaseShotsTest : public UseCasePageTest {
protected:
  // The picker is shared by the whole process. It is taken out before the base class cleans up, so
  // a later test does not get this picture.
  void TearDown() override {
    GalleryPicker::setInstance(nullptr);
    UseCasePageTest::TearDown();
  }
};

TEST_F(UseCaseShotsTest, ThePagesInEachLook) {
  // One model that takes both text and images; the ask-image scene below activates the same id.
  addUserModels({pageModel("gemma-chat", {ModelTask::chat, ModelTask::askImage}, {ModelModality::text, ModelModality::image})});
  QTemporaryDir dir;
  const QString picture = dir.filePath("garden.jpg");
  {
    // A new QImage holds undefined pixels, so the gradient is painted over the whole of it before
    // the circle is drawn.
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 720);
    sky.setColorAt(0, QColor(0x64, 0xB5, 0xF6));
    sky.setColorAt(1, QColor(0x81, 0xC7, 0x84));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(0xFF, 0xD5, 0x4F));
    p.drawEllipse(QPoint(1000, 180), 90, 90);
    // Ends the painting before the image is saved.
    p.end();
    image.save(picture, "JPEG");
  }
  LookShots shots(clock);
  const QSize size(720, 820);
  const QString area = QStringLiteral("local_ai_pages");
  // The catalogue's names and publishers are its own.
  const QSet<QString> catalogue{"Gemma 3 1B IT", "Qwen 2.5 1.5B Instruct", "halvix"};
  // No model is activated here, so the page shows its list of models.
  shots.take(area, "chat_model_list", [&]() -> QWidget* { return new ChatPage(nullptr, loads()); }, size,
             {.parts = {"halvix-app-bar-title", "chat-new-chat", "active-model-bar-name", "inline-model-list-title",
                        "model-row-gemma3-1b-it-int4", "model-row-gemma-3n-e2b-it-int4"},
              .ownTexts = catalogue});
  shots.take(area, "ask_image_picture", [&]() -> QWidget* {
    auto* page = new AskImagePage(nullptr, loads());
    page->resize(size);
    // Has to be in place before pickImage is called. Each run of the scene puts in a new picker,
    // which replaces the last.
    GalleryPicker::setInstance(std::make_unique<ShotPicture>(picture));
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a widget.
    EXPECT_TRUE(runTask(page->activate(pageModel("gemma-chat", {ModelTask::askImage}, {ModelModality::image}))));
    EXPECT_TRUE(runTask(page->pickImage()));
    return page;
  }, size, {.parts = {"active-model-bar-name", "ask-image-pane", "ask-image-gallery", "ask-image-question", "ask-image-ask"},
            .ownTexts = catalogue});
  shots.take(area, "stt_transcript", [&]() -> QWidget* {
    // The kind is ignored, so the first engine the page asks for is ready and no fallback takes
    // place.
    auto* page = new SttPage(nullptr, [](SttEngineKind) -> std::unique_ptr<SttEngine> { return std::make_unique<ShotEngine>(); });
    EXPECT_TRUE(runTask(page->activate(pageModel("whisper-base-en", {ModelTask::stt}, {ModelModality::audio}))));
    EXPECT_TRUE(runTask(page->toggleListen()));
    return page;
  }, size, {.parts = {"stt-clear", "stt-transcript", "stt-partial", "stt-copy", "stt-mic", "stt-status"},
            .ownTexts = catalogue + QSet<QString>{"Turn on the kitchen light.", "And lock the front door", "at ten"}});
  shots.take(area, "tts", [&]() -> QWidget* {
    auto* page = new TtsPage(nullptr, std::make_unique<ShotVoices>());
    // Activation is what reads the voices, so the picker is filled without a word being spoken.
    EXPECT_TRUE(runTask(page->activate(pageModel("system-voice", {ModelTask::tts}))));
    return page;
    // The text to try a voice on starts as the same English sentence in every language.
  }, size, {.parts = {"tts-text", "tts-voice", "tts-rate-slider", "tts-pitch-value", "tts-speak"},
            .ownTexts = catalogue + QSet<QString>{"Hello — this is a test of the device text-to-speech engine."}});
}

}  // namespace
}  // namespace localai
