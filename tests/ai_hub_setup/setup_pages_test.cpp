// The set-up hub and the be-a-provider page: where each tile and row leads,
// what the model picker of each slot is opened with, and the pages not built
// yet leading on to the provider and host pages that are.

#include "hub_setup_world.h"

#include "features/settings/presentation/screens/be_ai_provider_screen.h"
#include "features/settings/presentation/screens/setup_ai_screen.h"

namespace {

class SetupPagesTest : public HubSetupWorld {
protected:
  void SetUp() override {
    HubSetupWorld::SetUp();
    // Done before a test calls record, so a recorder is set after the real page's builder. The
    // last test sets no recorders and relies on these routes.
    SetupAiScreen::registerRoutes();
  }
  // Clicks each key in turn and compares the single line it leaves in pushed. The page must
  // already be the current one, because it is taken from root() at the start. A failed ASSERT ends
  // only this helper, and the test goes on after the call.
  void openEach(const char* prefix, const std::vector<std::pair<QString, QString>>& cases) {
    QWidget* page = root();
    for (const auto& [key, expected] : cases) {
      SCOPED_TRACE(key.toStdString());
      // Cleared for each key, so a line from the previous click cannot pass for this one.
      pushed.clear();
      click(visible(page, QString::fromLatin1(prefix) + key));
      ASSERT_TRUE(drive([&] { return !pushed.isEmpty(); }));
      EXPECT_EQ(pushed, QStringList{expected});
      nav->pop();
      // Waits for the pop to bring the page back before the next key is clicked.
      ASSERT_TRUE(drive([&] { return root() == page; }));
    }
  }
};

// None of the pages gets arguments, so each expected line ends after the second bar.
TEST_F(SetupPagesTest, TheSetupTilesOpenTheirPages) {
  record({"UseAiProviderScreen", "AiPlatformConnectionScreen", "BeAiProviderScreen", "AiNodesPresenceScreen",
          "ModelPriorityScreen"});
  open([] { return new SetupAiScreen; });
  // Six tiles are shown and five are clicked below; diagnostics is checked for its presence and
  // place only.
  EXPECT_EQ(shownKeys(root(), "setup-ai-tile:"), (QStringList{"use", "providers", "be", "nodes", "priority", "diagnostics"}));
  openEach("setup-ai-tile:", {{"use", "UseAiProviderScreen | UseAiProviderScreen | "},
                              {"providers", "AiPlatformConnectionScreen | AiPlatformConnectionScreen | "},
                              {"be", "BeAiProviderScreen | BeAiProviderScreen | "},
                              {"nodes", "AiNodesPresenceScreen | AiNodesPresenceScreen | "},
                              {"priority", "ModelPriorityScreen | ModelPriorityScreen | "}});
  // The menu is the same after coming back.
  EXPECT_EQ(shownKeys(root(), "setup-ai-tile:"), (QStringList{"use", "providers", "be", "nodes", "priority", "diagnostics"}));
}

// Six rows open a page of their own. The last four share the model picker and differ only in the
// arguments, so slot and task are what tell them apart.
TEST_F(SetupPagesTest, TheProviderRowsOpenPagesAndTheModelPickerOfTheirSlot) {
  record({"OnDeviceLlmHubScreen", "HfModelSearchScreen", "AiUsageLedgerScreen", "VoiceTalkPriorityScreen",
          "VoiceEnginePriorityScreen", "TtsVoicePickerScreen", "OnDeviceModelPicker"});
  open([] { return new BeAiProviderScreen; });
  EXPECT_EQ(shownKeys(root(), "be-provider-section:"), (QStringList{"llm", "voice", "vision", "audio"}));
  // The JSON keys stand in sorted order: extraTasks, slot, task. The extraTasks key is sent even
  // when its list is empty; only pictures fills it, with two more tasks beside "ask_image".
  openEach("be-provider-row:",
           {{"llm", "OnDeviceLlmHubScreen | OnDeviceLlmHubScreen | "},
            {"hf-search", "HfModelSearchScreen | HfModelSearchScreen | "},
            {"usage", "AiUsageLedgerScreen | AiUsageLedgerScreen | "},
            {"talk", "VoiceTalkPriorityScreen | VoiceTalkPriorityScreen | "},
            {"stt", "VoiceEnginePriorityScreen | VoiceEnginePriorityScreen | "},
            {"tts", "TtsVoicePickerScreen | TtsVoicePickerScreen | "},
            {"pictures", "OnDeviceModelPicker | OnDeviceModelPicker | "
                         "{\"extraTasks\":[\"segmentation\",\"image_to_3d\"],\"slot\":\"askImage\",\"task\":\"ask_image\"}"},
            {"face", "OnDeviceModelPicker | OnDeviceModelPicker | "
                     "{\"extraTasks\":[],\"slot\":\"faceDetection\",\"task\":\"face_detection\"}"},
            {"video", "OnDeviceModelPicker | OnDeviceModelPicker | "
                      "{\"extraTasks\":[],\"slot\":\"objectDetection\",\"task\":\"object_detection\"}"},
            {"voice-detection", "OnDeviceModelPicker | OnDeviceModelPicker | "
                                "{\"extraTasks\":[],\"slot\":\"voiceDetection\",\"task\":\"voice_detection\"}"}});
}

// No recorders here: the clicks have to build the real pages, which shows that the registered
// routes lead to them.
TEST_F(SetupPagesTest, TheProviderAndLanguageModelTilesOpenTheirPages) {
  open([] { return new SetupAiScreen; });
  click(visible(root(), "setup-ai-tile:use"));
  // The search starts at the navigator because a lookup never returns its starting widget. From
  // root() it would miss a name that is set on the page itself.
  ASSERT_TRUE(drive([&] { return visible(nav.get(), "use-ai-provider-screen") != nullptr; }));

  // Opening again replaces the navigator and the page pushed before, so the second click starts
  // from a clean stack.
  open([] { return new BeAiProviderScreen; });
  click(visible(root(), "be-provider-row:llm"));
  ASSERT_TRUE(drive([&] { return visible(nav.get(), "on-device-llm-hub-screen") != nullptr; }));
}

}  // namespace
