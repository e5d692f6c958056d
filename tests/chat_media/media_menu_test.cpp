// The viewers' media menu: which entries show for which actions, in order,
// and that a message action closes the sheet and the viewer before it runs
// while saving leaves the viewer open.

#include "features/messages/presentation/widgets/media_action_menu.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace {

// Opens every sheet, taps the row named `tap` and keeps what happened.
class TappingPresenter : public HalvixOverlayPresenter {
public:
  // Object name of the row to click. If no row has that name, nothing is clicked and the answer
  // stays an invalid QVariant.
  QString tap;
  // Borrowed from the fixture; present() appends to it unchecked, so it has to be set before a
  // sheet opens.
  QStringList* log = nullptr;
  int opened = 0;
  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    ++opened;
    // Shared with the callback inside the sheet, which is deleted later by the event loop and can
    // outlive this coroutine.
    auto result = std::make_shared<QVariant>();
    QWidget* sheet = request.build([result](const QVariant& v) { *result = v; });
    // A picture of the sheet is saved only when the environment variable names a folder.
    if (const QByteArray dir = qgetenv("HALVIX_SHOT_DIR"); !dir.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(dir) + "/chat_media");
      sheet->resize(360, sheet->sizeHint().height());
      sheet->grab().save(QString::fromLocal8Bit(dir) + "/chat_media/media_menu.png");
    }
    // The click is handled before mouseClick returns, so the row's answer is in place when the
    // coroutine hands it back.
    if (auto* row = sheet->findChild<QToolButton*>(tap)) QTest::mouseClick(row, Qt::LeftButton);
    sheet->deleteLater();
    // Logged before the answer is returned, so whatever the caller does with that answer comes
    // after it in the log.
    log->append("sheet closed");
    co_return *result;
  }
  // Takes over the bar and deletes it at once, as nothing here shows it.
  void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
};

QStringList keys(const QList<MediaActionMenu::Entry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << e.key;
  return out;
}

}  // namespace

class MediaMenu : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    presenter.log = &log;
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  // The instance is a global pointer to a member of this fixture, so it is cleared before that
  // member is destroyed.
  void TearDown() override { HalvixOverlayPresenter::setInstance(nullptr); }
  // The members are filled by position: show in chat, reply, delete.
  ChatMediaActions all() {
    return {[this] { log << "show in chat"; }, [this] { log << "reply"; }, [this] { log << "delete"; }};
  }

  QStringList log;
  TappingPresenter presenter;
  QWidget viewer;
};

TEST_F(MediaMenu, EntriesFollowTheActionsGiven) {
  const auto save = [] {};
  struct Case {
    const char* name;
    std::optional<ChatMediaActions> actions;
    bool canSave;
    QStringList keys;
  };
  // An empty function inside the actions counts as absent: the last row sets just the third one
  // and gets the delete entry alone.
  const std::vector<Case> cases = {
      {"nothing to offer", std::nullopt, false, {}},
      {"a direct thread's picture", all(), true,
       {"media-menu-show-in-chat", "media-menu-create-sticker", "media-menu-save", "media-menu-reply",
        "media-menu-delete"}},
      {"a group's own message, no local copy", ChatMediaActions{{}, {}, [] {}}, false, {"media-menu-delete"}},
  };
  for (const auto& c : cases) {
    // The explicit std::function is needed because a lambda and nullptr share no common type. Both
    // arguments follow canSave, so saving and making a sticker are offered together or not at all.
    const auto list = MediaActionMenu::entries(&viewer, c.actions, c.canSave ? std::function<void()>(save) : nullptr,
                                               c.canSave ? std::function<void()>(save) : nullptr);
    EXPECT_EQ(keys(list), c.keys) << c.name;
  }
  // With no entry to show, the task still finishes, but no sheet is opened.
  ASSERT_TRUE(runTask(MediaActionMenu::show(&viewer, std::nullopt, {}, {}, [] {})));
  EXPECT_EQ(presenter.opened, 0);
}

TEST_F(MediaMenu, MessageActionsCloseTheViewerFirst) {
  struct Case {
    const char* tap;
    QStringList log;
  };
  // Delete and reply act on the chat, so the viewer is gone before they run. Save and sticker
  // leave "viewer closed" out of the log.
  const Case cases[] = {
      {"media-menu-delete", {"sheet closed", "viewer closed", "delete"}},
      {"media-menu-reply", {"sheet closed", "viewer closed", "reply"}},
      {"media-menu-save", {"sheet closed", "save"}},
      {"media-menu-create-sticker", {"sheet closed", "sticker"}},
  };
  for (const auto& c : cases) {
    // The log is shared by all rows, so the lines of the previous tap have to go first.
    log.clear();
    presenter.tap = c.tap;
    ASSERT_TRUE(runTask(MediaActionMenu::show(
        &viewer, all(), [this] { log << "save"; }, [this] { log << "sticker"; }, [this] { log << "viewer closed"; })));
    EXPECT_EQ(log, c.log) << c.tap;
  }
}
