// Trying a model in place: the tools rule over model names, the tester on
// a live engine, another computer and engines it cannot test, the Enter
// rules of the field, the test dialog's run, load and unload, and the
// inline panel's bubbles.

#include "ai_host_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "features/ai_host/services/edge_inventory_probe.h"
#include "features/ai_host/services/local_model_tester.h"
#include "features/settings/presentation/engine/enter_to_send_field.h"
#include "features/settings/presentation/engine/inline_model_test_panel.h"
#include "features/settings/presentation/engine/test_model_dialog.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace {

// Follows a prompt from the rules over model names, through the tester and the input field, up to
// the dialog and the panel that show its answer. The engines and the backend are fakes: a test
// sets a route first, then acts, and the route's handler picks the reply and may also check or
// record the request. Asynchronous work is run to its end with runTask or awaited with qWaitFor,
// after which widgets are looked up by object name. Routes and stopped engines carry over from one
// step to the next, so the order of steps within a test matters.
class ModelTestTest : public AiHostWorld {
protected:
  // The model is fixed to "phi3", which the on-device case relies on when it names its file. If
  // the task yields no value in 20 seconds, the fallback carries "<no result>" as its error, so a
  // comparison fails with readable text instead of reading an empty optional.
  ModelTestResult test(const QString& engine, std::optional<QString> host, bool local, const QString& prompt = "Hi") {
    return runTask(LocalModelTester::test(engine, host, local, "phi3", prompt, false), Millis(20000))
        .value_or(ModelTestResult{std::nullopt, QStringLiteral("<no result>")});
  }
  // Wraps the data in the backend's success envelope. The envelope says the call worked; whether
  // the model test worked is a separate "ok" inside the data, so a failed test still travels in a
  // successful envelope.
  static FakeReply providerOk(const QJsonObject& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // Finds a descendant by object name and type, and gives null when there is none. Tests use the
  // null both to prove that a control is absent and, through ASSERT_TRUE, to stop before using it.
  template <typename T = QWidget>
  static T* child(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
  }
  // A missing label gives "<missing>", so the comparison fails with a clear text rather than a
  // null dereference.
  static QString text(QWidget* root, const QString& name) {
    auto* l = child<QLabel>(root, name);
    return l ? l->text() : QStringLiteral("<missing>");
  }
  // Handling one event can post another, such as a layout request, so a single pass may leave work
  // queued. Ten passes let such chains run out before a picture or a check.
  void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
};

}  // namespace

// The table shows that size alone does not decide. "llama3.2:1b" is accepted although it is
// smaller than the refused "gemma2:2b", and "phi3:mini" is accepted without any size in its name.
// Within one family the size can matter: "gemma3n:e2b" is refused, "gemma3n:e4b" is not. The last
// row is refused for its engine.
TEST(ModelTestRules, ToolsAreRefusedForOnDeviceAndSmallModels) {
  using namespace model_test_rules;
  struct Case {
    const char* engine;
    const char* model;
    bool refused;
  };
  for (const Case& c : std::vector<Case>{{"ollama", "qwen2.5:0.5b", false},
                                          {"ollama", "gemma2:2b", true},
                                          {"ollama", "gemma3n:e2b", true},
                                          {"ollama", "gemma3n:e4b", false},
                                          {"ollama", "smollm2:360m", true},
                                          {"ollama", "phi3:mini", false},
                                          {"ollama", "llama3.2:1b", false},
                                          {"ollama", "phi3.5:3.8b", false},
                                          {"ollama", "deepseek-r1:1.5b", true},
                                          {"edge", "qwen2.5:7b", true}})
    EXPECT_EQ(halvixUnsupported(c.engine, c.model), c.refused) << c.engine << " " << c.model;
  // The M suffix counts millions, so 360M is 360 / 1000 = 0.36 billion, and letter case in the
  // name does not matter.
  EXPECT_EQ(paramsBillions("SmolLM2:360M"), 0.36);
  // A tag without a figure gives no value, which keeps "size unknown" apart from a size of zero.
  EXPECT_EQ(paramsBillions("phi3:mini"), std::nullopt);
}

// The later steps run with the Ollama fake stopped. The answers for "dev-2" therefore cannot come
// from the local engine, even though the engine id is still "ollama".
TEST_F(ModelTestTest, TheTesterOnThisComputerAndAnother) {
  // Ollama answers in "response"; tool markup is not part of the answer.
  ollama.on("/api/generate", [](const EngineRequest& r) {
    // These checks run inside the handler, when the request arrives. With "stream" false the
    // engine sends its answer as one JSON object instead of a series of pieces.
    EXPECT_EQ(r.json().value("stream"), QJsonValue(false));
    EXPECT_EQ(r.json().value("prompt").toString(), "Hi");
    // The spaces around the text are there to be trimmed: "  Hello there.  " must come back as
    // "Hello there.".
    return EngineReply::json(QJsonObject{{"response", "  Hello there.  "}, {"prompt_eval_count", 3}, {"eval_count", 2}});
  });
  ModelTestResult r = test("ollama", std::nullopt, true);
  EXPECT_EQ(r.answer, QString("Hello there."));
  EXPECT_EQ(r.error, std::nullopt);

  // LM Studio gets the chat form; another status gives its body, cut.
  lmstudio.on("/v1/chat/completions", EngineReply::text(500, QByteArray(300, 'x')));
  r = test("lmstudio", std::nullopt, true);
  // The 300-byte body is cut to its first 200 characters and one ellipsis character is added,
  // after the "HTTP 500: " prefix.
  EXPECT_EQ(r.error, "HTTP 500: " + QString(200, 'x') + QChar(0x2026));
  // One request also means that a 500 is not retried. The check must stop the test here, because
  // first() on an empty list is not allowed.
  ASSERT_EQ(lmstudio.requests().size(), 1);
  EXPECT_EQ(lmstudio.requests().first().json().value("messages").toArray().first().toObject().value("content"), "Hi");

  ollama.stop();
  r = test("ollama", std::nullopt, true);
  ASSERT_TRUE(r.error);
  // Only the start is compared, since the text in the parentheses depends on the network error.
  EXPECT_TRUE(r.error->startsWith("Could not reach the engine on this computer (")) << r.error->toStdString();

  // An on-device model: not downloaded, or downloaded with nothing here to run it.
  EXPECT_EQ(test("edge", std::nullopt, true).error,
            QString("That model is not downloaded on this device. Download it first, then Run."));
  {
    // value(0) gives an empty string when there are no candidate folders, which the next line
    // turns into a test failure instead of a crash.
    const QString folder = EdgeInventoryProbe::candidateDirs().value(0);
    ASSERT_FALSE(folder.isEmpty());
    QDir().mkpath(folder);
    // The file bears the bare model name that test() asks for. It is closed when the block ends,
    // before the tester looks for it.
    QFile file(QDir(folder).filePath("phi3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing gives the file a length without writing a model into it. One byte above the minimum
    // is enough for it to count as downloaded, which moves the expected error from "not
    // downloaded" to the next one.
    ASSERT_TRUE(file.resize(EdgeInventoryProbe::minimumBytes + 1));
  }
  EXPECT_EQ(test("edge", std::nullopt, true).error,
            QString("On-device AI now runs on your Halvix Hub — use the cloud AI or a computer running Ollama."));
  // An engine id the tester has no way to test ends in an error that quotes the id.
  EXPECT_EQ(test("claude-cli", std::nullopt, true).error, QString("Testing isn't supported for \"claude-cli\"."));

  // Another computer goes through the backend with its device id.
  backend.enqueue("POST", "/AiProvider/test", providerOk({{"ok", true}, {"sample", "From the desk"}}));
  EXPECT_EQ(test("ollama", QString("dev-2"), false).answer, QString("From the desk"));
  const QJsonObject sent = backend.requestsTo("/AiProvider/test").last().json();
  EXPECT_EQ(sent.value("hostDeviceId"), "dev-2");
  // The provider is "local" even for another computer; the engine itself travels in "backend" and
  // the computer in "hostDeviceId".
  EXPECT_EQ(sent.value("provider"), "local");
  EXPECT_EQ(sent.value("backend"), "ollama");
  // The backend answered, but the remote test failed, so the device's own error text is passed on
  // unchanged. The 503 further down is a failure of the call itself and gets the "Could not reach
  // that device" wording.
  backend.enqueue("POST", "/AiProvider/test", providerOk({{"ok", false}, {"error", "Host offline"}}));
  EXPECT_EQ(test("ollama", QString("dev-2"), false).error, QString("Host offline"));
  backend.enqueue("POST", "/AiProvider/test", FakeReply::raw(503, "down"));
  r = test("ollama", QString("dev-2"), false);
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->startsWith("Could not reach that device (")) << r.error->toStdString();
}

TEST_F(ModelTestTest, EnterSendsAndShiftEnterBreaksTheLine) {
  // Declared before the field, because the field's callback holds a reference to it.
  int sent = 0;
  EnterToSendField field([&sent] { ++sent; }, "Message");
  field.show();
  QTest::keyClicks(&field, "ab");
  QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(&field, "c");
  EXPECT_EQ(field.text(), "ab\nc");
  EXPECT_EQ(sent, 0);
  QTest::keyClick(&field, Qt::Key_Return);
  // The main Return key and the keypad's Enter are different key codes in Qt, and both have to
  // send. That makes two sends in all.
  QTest::keyClick(&field, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(field.text(), "ab\nc") << "no line break typed by a send";
  // A disabled field must not send, so the count stays at 2.
  field.setEnabled(false);
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(sent, 2);
}

TEST_F(ModelTestTest, TheDialogRunsLoadsAndUnloads) {
  QStringList prompts;
  ollama.on("/api/generate", [&prompts](const EngineRequest& r) {
    const QString prompt = r.json().value("prompt").toString();
    // Requests without a prompt are answered with an empty response and left out of the list, so
    // prompts holds only what was really asked.
    if (!prompt.isEmpty()) prompts << prompt;
    return EngineReply::json(QJsonObject{{"response", prompt.isEmpty() ? "" : "Hello!"}, {"done", true}});
  });
  int closed = 0;
  // The callback only counts. The dialog lives on the stack, so closing it must not delete it.
  TestModelDialogView dialog("ollama", "Ollama", "phi3", std::nullopt, true, [&closed] { ++closed; });
  dialog.resize(480, 520);
  dialog.show();
  ASSERT_TRUE(dialog.canLoadToggle());
  ASSERT_TRUE(child(&dialog, "test-model-dialog-mode"));

  auto* body = dialog.findChild<QScrollArea*>();
  ASSERT_TRUE(body);
  // Measured before the run, as the height of the empty dialog to compare with.
  const int before = body->sizeHint().height();
  runTask(dialog.run(), Millis(20000));
  // Lets posted layout work finish, so that the new size hint is in effect.
  QCoreApplication::processEvents();
  // The dialog asks for the room of the answer it now shows.
  EXPECT_GT(body->sizeHint().height(), before);
  // The field was not touched, so this is the prompt the dialog starts with.
  EXPECT_EQ(prompts, QStringList{"Say hello in one short sentence."});
  EXPECT_EQ(dialog.result(), QString("Hello!"));
  // isVisibleTo asks whether the widget would show if the dialog did, so the check does not depend
  // on the dialog's own state on the screen. Result and error areas exclude each other here.
  EXPECT_TRUE(child(&dialog, "test-model-dialog-result")->isVisibleTo(&dialog));
  EXPECT_FALSE(child(&dialog, "test-model-dialog-error")->isVisibleTo(&dialog));

  // An emptied field tests with the short greeting.
  child<EnterToSendField>(&dialog, "test-model-dialog-field")->clear();
  runTask(dialog.run(), Millis(20000));
  EXPECT_EQ(prompts.last(), "Say hello.");

  // Load keeps the model in memory, then tests; Unload lets it go.
  runTask(dialog.loadThenTest(), Millis(20000));
  EXPECT_TRUE(dialog.isLoaded());
  // One button serves both directions, and its label follows isLoaded().
  EXPECT_EQ(child<HalvixButton>(&dialog, "test-model-dialog-load")->label(), "Unload");
  runTask(dialog.unload(), Millis(20000));
  EXPECT_FALSE(dialog.isLoaded());
  EXPECT_EQ(child<HalvixButton>(&dialog, "test-model-dialog-load")->label(), "Load");

  // An empty answer shows as such; Close closes.
  ollama.on("/api/generate", EngineReply::json(QJsonObject{{"response", ""}}));
  // An empty response is a successful answer, not an error, so the result area shows a placeholder
  // text.
  runTask(dialog.run(), Millis(20000));
  EXPECT_EQ(text(&dialog, "test-model-dialog-result-text"), "(empty reply)");
  child<HalvixButton>(&dialog, "test-model-dialog-close")->activate();
  EXPECT_EQ(closed, 1);

  // Another computer: no mode switch and no Load.
  TestModelDialogView remote("lmstudio", "LM Studio", "phi3", QString("dev-2"), false, [] {});
  EXPECT_FALSE(child(&remote, "test-model-dialog-mode"));
  EXPECT_FALSE(child(&remote, "test-model-dialog-load"));
  // Running on this computer is not enough for the Load button: the engine has to support it too,
  // and "vllm" has no load toggle.
  TestModelDialogView vllm("vllm", "vLLM", "phi3", std::nullopt, true, [] {});
  EXPECT_FALSE(vllm.canLoadToggle());
}

TEST_F(ModelTestTest, TheDialogShowsALoadThatThrows) {
  ModelInventoryService::Sources sources;
  // The co_return after the throw is not reached, but it makes the lambda a coroutine. The
  // exception is then kept in the returned task and comes out where that task is awaited, not at
  // the call itself.
  sources.keepLoaded = [](QString, QString, bool) -> QCoro::Task<> {
    throw std::runtime_error("engine busy");
    co_return;
  };
  TestModelDialogView dialog("ollama", "Ollama", "phi3", std::nullopt, true, [] {});
  // The dialog takes ownership of this service. It has to be in place before loadThenTest, which
  // loads through it.
  dialog.setInventory(std::make_unique<ModelInventoryService>(sources));
  dialog.show();
  runTask(dialog.loadThenTest(), Millis(20000));
  EXPECT_FALSE(dialog.isLoaded());
  // The loading state must be cleared on the failing path as well, or the dialog would go on
  // showing a load in progress.
  EXPECT_FALSE(dialog.isLoading());
  // The exception's what() text is shown as it is.
  EXPECT_EQ(dialog.error(), QString("engine busy"));
  EXPECT_EQ(dialog.result(), std::nullopt) << "no test after a failed load";
}

TEST_F(ModelTestTest, ThePanelPilesUpBubbles) {
  ollama.on("/api/generate", [](const EngineRequest& r) {
    const QString prompt = r.json().value("prompt").toString();
    // The prompt chooses the outcome, so one route serves the good and the failing message without
    // being replaced.
    return prompt == "fail" ? EngineReply::text(500, "boom") : EngineReply::json(QJsonObject{{"response", "Sure."}});
  });
  InlineModelTestPanel panel("ollama", "gemma2:2b", "Ollama");
  panel.resize(520, 600);
  panel.show();
  // A 2 B model outside the tool families: the app's tools are not offered.
  EXPECT_TRUE(child(&panel, "model-test-panel-warning")->isVisibleTo(&panel));
  // With the tools refused, the panel starts in the "pure" mode.
  EXPECT_EQ(child<HalvixSegmented>(&panel, "model-test-panel-mode")->selected(), "pure");
  EXPECT_TRUE(child(&panel, "model-test-panel-hint")->isVisibleTo(&panel));

  auto* field = child<EnterToSendField>(&panel, "model-test-panel-field");
  // Spaces alone count as blank: no message is added to the conversation.
  field->setText("   ");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(panel.messages().isEmpty()) << "blank prompts send nothing";

  field->setText("Hello");
  QTest::keyClick(field, Qt::Key_Return);
  // The panel is busy as soon as the key press returns, before any reply. This is what lets it
  // turn away the second Return below.
  EXPECT_TRUE(panel.isBusy());
  QTest::keyClick(field, Qt::Key_Return);  // ignored while busy
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isBusy(); }, 20000));
  field->setText("fail");
  QTest::keyClick(field, Qt::Key_Return);
  // Four messages are two prompts with one reply each: "Hello", "Sure.", "fail" and the error. A
  // send that slipped through while busy would shift these positions.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.messages().size() == 4; }, 20000));
  settle();
  const QList<InlineModelTestPanel::Message>& m = panel.messages();
  EXPECT_TRUE(m[0].user);
  EXPECT_EQ(m[1].text, "Sure.");
  EXPECT_FALSE(m[1].error);
  EXPECT_TRUE(m[3].error);
  // A failed request becomes a bubble of its own, marked as an error, and the conversation goes
  // on.
  EXPECT_EQ(m[3].text, "HTTP 500: boom");
  EXPECT_FALSE(child(&panel, "model-test-panel-hint")->isVisibleTo(&panel));
  // Bubbles are numbered from 0, so this is the fourth message.
  EXPECT_TRUE(child(&panel, "model-test-bubble-3"));

  // A tool-tuned model keeps the conversation and offers the tools.
  panel.setModel("qwen2.5:7b");
  EXPECT_FALSE(child(&panel, "model-test-panel-warning")->isVisibleTo(&panel));
  EXPECT_EQ(panel.messages().size(), 4);

  // On-device models never get the tools.
  InlineModelTestPanel edge("edge", "qwen2.5:7b", "Edge AI");
  edge.show();
  EXPECT_TRUE(child(&edge, "model-test-panel-warning")->isVisibleTo(&edge));
}

// Saves nine pictures: for each of three looks, the dialog with an answer, the dialog with an
// error, and the panel with both.
TEST_F(ModelTestTest, Shots) {
  ollama.on("/api/generate", [](const EngineRequest& r) {
    const QString prompt = r.json().value("prompt").toString();
    return prompt == "fail" ? EngineReply::text(500, "model not found")
                            : EngineReply::json(QJsonObject{{"response", "Hello! How can I help?"}});
  });
  // The folder comes from the environment variable when it is set, otherwise from the temporary
  // directory.
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_host_engines"));
  QDir().mkpath(dir.path());
  struct Look {
    const char* lang;
    HalvixThemeMode mode;
    const char* suffix;
  };
  // A new QImage holds undefined pixels, so it is filled with the theme's surface colour first;
  // parts the widget does not paint then look as they would in the app.
  const auto save = [&dir](QWidget& w, const QString& name) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(hv(&w).surface);
    w.render(&image);
    EXPECT_TRUE(image.save(dir.filePath(name + ".png")));
  };
  for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                           Look{"ar", HalvixThemeMode::dark, "rtl"}}) {
    runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
    runTask(AppTheme::setMode(look.mode));
    // The text is compared as a std::string, because == on two char pointers would compare
    // addresses. The direction is then set by hand on each widget.
    const Qt::LayoutDirection direction = std::string(look.lang) == "ar" ? Qt::RightToLeft : Qt::LeftToRight;
    for (const char* prompt : {"Hi", "fail"}) {
      TestModelDialogView dialog("ollama", "Ollama", "phi3:latest", std::nullopt, true, [] {});
      dialog.setLayoutDirection(direction);
      dialog.resize(480, 420);
      dialog.show();
      child<EnterToSendField>(&dialog, "test-model-dialog-field")->setText(prompt);
      runTask(dialog.run(), Millis(20000));
      settle();
      // The name joins outcome and look: "Hi" in the light look gives
      // test_dialog_answer_light.png, and "fail" in Arabic gives test_dialog_error_rtl.png.
      save(dialog, QStringLiteral("test_dialog_%1_%2").arg(std::string(prompt) == "Hi" ? "answer" : "error", look.suffix));
    }
    InlineModelTestPanel panel("ollama", "llama3.2:1b", "Ollama");
    panel.setLayoutDirection(direction);
    panel.resize(520, 460);
    panel.show();
    for (const char* prompt : {"Hello", "fail"}) {
      auto* field = child<EnterToSendField>(&panel, "model-test-panel-field");
      field->setText(prompt);
      QTest::keyClick(field, Qt::Key_Return);
      // A Return is ignored while the panel is busy, so the second prompt has to wait for the
      // first reply.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isBusy(); }, 20000));
    }
    settle();
    save(panel, QStringLiteral("test_panel_bubbles_%1").arg(look.suffix));
  }
  // Locale and theme are shared by the whole process, so both are set back for the tests that
  // follow.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  runTask(AppTheme::setMode(HalvixThemeMode::system));
}
