// The talk priority page over the fake backend and the stored order: which
// rows it shows and how, when the managed AI is skipped, and what Save
// stores or reports.

#include "voice_settings_world.h"

#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/shared/services/storage/preferences.h"
#include "features/settings/presentation/voice/voice_talk_priority_screen.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// This is the fixture's default reply: one managed provider with a model, so a test that registers
// nothing else starts with managed access.
const char* kWithManaged = R"({"managed": [{"source": "managed", "providerId": "openai", "models": [{"id": "gpt"}]}]})";
// The managed list is empty while a local provider is still offered, so the request succeeds and
// only the managed access is missing.
const char* kWithoutManaged = R"({"managed": [], "local": [{"source": "local", "providerId": "local", "models": [{"id": "q"}]}]})";

// Text that does not parse gives an empty object rather than an error, so a typo in a reply would
// show up as a reply without any entries.
QJsonObject talkJson(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Reads the rows from the list widget itself, top to bottom, so it reports what is shown and not
// what is stored. Call settle() after a reorder before reading it.
QStringList rowNames(VoiceTalkPriorityScreen* page) {
  QStringList out;
  HalvixReorderableList* list = page->list();
  for (int i = 0; i < list->count(); ++i) out << list->rowWidget(i)->objectName();
  return out;
}

}  // namespace

class TalkPriorityTest : public VoiceSettingsWorld {
protected:
  // The page asks for availability while it loads, so a test that wants another answer registers
  // the same route again before open().
  void SetUp() override {
    VoiceSettingsWorld::SetUp();
    signIn();
    backend.on("GET", "/AiSelection/available", ok(talkJson(kWithManaged)));
  }
  VoiceTalkPriorityScreen* open(VoiceTalkPriorityScreen::Sources sources = {}) {
    // The sources are captured by value because the page is made later, inside the navigator's
    // push. A null result means the page never appeared or never finished loading, so callers
    // assert on it first.
    VoiceTalkPriorityScreen* page = openPage<VoiceTalkPriorityScreen>([sources] { return new VoiceTalkPriorityScreen(sources); });
    if (!page || !drive([page] { return !page->loading(); })) return nullptr;
    settle();
    return page;
  }
  // A row without an opacity effect, or with another opacity than 0.55, counts as not dimmed. The
  // small tolerance is there because the opacity is a floating-point value.
  static bool dimmed(QWidget* row) {
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    return fade && qAbs(fade->opacity() - 0.55) < 0.001;
  }
};

TEST_F(TalkPriorityTest, StoredOrdersKeepKnownNamesOnceAndAppendTheRest) {
  struct Case {
    std::optional<QStringList> stored;
    QStringList rows;
  };
  // Unknown and repeated names are dropped and the missing ones follow in the default order: hub,
  // hub, computer keeps hub and computer, then adds managed and onDevice.
  const Case cases[] = {
      {std::nullopt, {"voice_talk_managed", "voice_talk_computer", "voice_talk_hub", "voice_talk_onDevice"}},
      {QStringList{"onDevice", "junk"}, {"voice_talk_onDevice", "voice_talk_managed", "voice_talk_computer", "voice_talk_hub"}},
      {QStringList{"hub", "hub", "computer"}, {"voice_talk_hub", "voice_talk_computer", "voice_talk_managed", "voice_talk_onDevice"}},
  };
  for (const Case& c : cases) {
    // The case with nothing stored has to come first, because the loop never removes the
    // preference that the later cases write.
    if (c.stored) {
      ASSERT_TRUE(Preferences::instance().setStringList(VoiceTalkPriority::preference, *c.stored));
    }
    VoiceTalkPriorityScreen* page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(rowNames(page), c.rows) << c.stored.value_or(QStringList{"(nothing)"}).join(',').toStdString();
    EXPECT_EQ(count<QLabel>(page->list()->rowWidget(0), "voice-talk-first"), 1) << "the first row answers first";
    // Together with the check above, one label on the whole page means that no row but the first
    // carries it.
    EXPECT_EQ(count<QLabel>(page, "voice-talk-first"), 1);
    EXPECT_FALSE(find(page, "voice-talk-save")) << "nothing to save yet";
  }
}

TEST_F(TalkPriorityTest, WithoutManagedAccessTheManagedRowIsSkipped) {
  backend.on("GET", "/AiSelection/available", ok(talkJson(kWithoutManaged)));
  VoiceTalkPriorityScreen* page = open();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->hasManaged());
  EXPECT_TRUE(find(page, "voice-talk-no-managed"));
  // With nothing stored the default order applies, so row 0 is the managed one.
  QWidget* managed = page->list()->rowWidget(0);
  EXPECT_TRUE(dimmed(managed));
  EXPECT_EQ(textsOf(managed, "voice-talk-skipped"), QStringList{"No access — skipped"});
  EXPECT_EQ(count<QLabel>(page, "voice-talk-first"), 0) << "a skipped first row answers nothing";

  // Moved down, the computer row is first and answers first.
  page->reorder(0, 2);
  settle();
  EXPECT_EQ(rowNames(page).first(), "voice_talk_computer");
  EXPECT_EQ(count<QLabel>(page->list()->rowWidget(0), "voice-talk-first"), 1);
  // The target index counts positions before the row is taken out: moving 0 to 2 puts managed
  // between computer and hub, at index 1.
  EXPECT_TRUE(dimmed(page->list()->rowWidget(1)));
}

TEST_F(TalkPriorityTest, AFailedAvailabilityReadDimsNothing) {
  // A failed read is not taken as a lack of access: the page keeps treating the managed AI as
  // available.
  backend.on("GET", "/AiSelection/available", refused(503));
  VoiceTalkPriorityScreen* page = open();
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->hasManaged());
  EXPECT_FALSE(find(page, "voice-talk-no-managed"));
  EXPECT_FALSE(dimmed(page->list()->rowWidget(0)));
  EXPECT_EQ(count<QLabel>(page, "voice-talk-skipped"), 0);
}

TEST_F(TalkPriorityTest, SaveStoresTheNamesInTheirNewOrder) {
  VoiceTalkPriorityScreen* page = open();
  ASSERT_TRUE(page);
  // On-device up three places by the keyboard, then saved from the page's button.
  for (int from = 3; from > 0; --from) {
    // Each press moves the row up one place, so the handle is looked up again at 3, 2 and 1 after
    // the list has settled.
    QTest::keyClick(page->list()->handle(from), Qt::Key_Up, Qt::AltModifier);
    settle();
  }
  EXPECT_EQ(rowNames(page).first(), "voice_talk_onDevice");
  EXPECT_TRUE(page->dirty());
  click(find(page, "voice-talk-save"));
  // Waiting for both flags matters: saving() alone could be false before the save has begun, while
  // dirty() clears only once it has worked.
  ASSERT_TRUE(drive([page] { return !page->saving() && !page->dirty(); }));
  EXPECT_EQ(Preferences::instance().getStringList(VoiceTalkPriority::preference),
            (QStringList{"onDevice", "managed", "computer", "hub"}));
  EXPECT_EQ(snacks.lastText(), "Talk priority saved");
  settle();
  EXPECT_FALSE(find(page, "voice-talk-save"));
}

TEST_F(TalkPriorityTest, AFailingStoreKeepsTheChangeAndSaysSo) {
  VoiceTalkPriorityScreen::Sources sources;
  // This replaces the page's store with one that reports failure and writes nothing, which is why
  // the preference is still unset at the end.
  sources.store = [](QList<VoiceTalkProvider>) -> QCoro::Task<bool> { co_return false; };
  VoiceTalkPriorityScreen* page = open(sources);
  ASSERT_TRUE(page);
  page->reorder(3, 0);
  settle();
  click(find(page, "voice-talk-bar-save"));
  // Only saving() can be waited for here, since a failed save leaves the page dirty.
  ASSERT_TRUE(drive([page] { return !page->saving(); }));
  EXPECT_TRUE(page->dirty());
  EXPECT_EQ(snacks.lastText(), "Could not save talk priority");
  EXPECT_FALSE(Preferences::instance().getStringList(VoiceTalkPriority::preference).has_value());
}
