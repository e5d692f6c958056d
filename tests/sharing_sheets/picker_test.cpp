// The person picker: what it reports on each change, the one address check,
// a list that fails or answers too late.

#include "sheets_world.h"

#include "core/shared/utils/email_check.h"
#include "core/shared/widgets/connected_user_picker.h"

namespace {

// Most tests here build a picker over the fixture's connection list and watch the targets it
// passes to its callback, since that callback is how a sheet learns of the choice. The picker
// loads its list by itself once it is built, so the connections or the backend's answer must be
// set before that, and a test waits for loading to end before it looks for chips. One test needs
// no picker and calls the address check directly.
class PickerTest : public SheetsWorld {
protected:
  // A picker over three connections (one without an address), an entry with
  // no id and a repeated id, reporting into `reports`.
  ConnectedUserPicker* make(bool allowEmail) {
    connections = QJsonArray{connection("u-ana", "Ana", "ana@example.com"), connection("", "Nobody"),
                             connection("u-bo", "Bo"), connection("u-ana", "Ana again", "other@example.com"),
                             connection("u-cy", "Cy", "cy@example.com")};
    host = std::make_unique<QWidget>();
    // The host is the Qt parent and deletes the picker with itself, so tests hold only a plain
    // pointer to it.
    auto* picker = new ConnectedUserPicker([this](const PickedTarget& t) { reports.append(t); }, allowEmail,
                                           host.get());
    host->show();
    EXPECT_TRUE(waitFor([picker] { return !picker->loading(); }));
    return picker;
  }
  std::unique_ptr<QWidget> host;
  QList<PickedTarget> reports;
};

TEST_F(PickerTest, EveryChangeReportsTheTarget) {
  ConnectedUserPicker* picker = make(true);
  QStringList chips;
  // Two of the five entries give no chip. For the repeated id the first entry wins, as the first
  // step below shows by expecting Ana's first address.
  for (auto* chip : picker->findChildren<HalvixChip*>()) chips << chip->objectName();
  EXPECT_EQ(chips, (QStringList{"picker-chip-u-ana", "picker-chip-u-bo", "picker-chip-u-cy"}))
      << "no chip without an id, one per repeated id, in the order received";

  struct Step {
    const char* what;
    std::function<void()> act;
    PickedTarget expected;
  };
  // The steps share one picker and each starts from the state the one before left, so their order
  // matters. The second tap deselects only because the first step selected Ana, and the single
  // character has Bo's chip to deselect.
  const QList<Step> steps{
      {"a chip carries its id and address", [&] { click(host.get(), "picker-chip-u-ana"); }, {"u-ana", "ana@example.com"}},
      {"a second tap deselects", [&] { click(host.get(), "picker-chip-u-ana"); }, {}},
      {"typed text clears nothing yet", [&] { type(host.get(), "connected-user-picker-field", "kim@exa"); }, {}},
      {"a chip while typed clears the field", [&] { click(host.get(), "picker-chip-u-bo"); }, {"u-bo", ""}},
      {"one character deselects", [&] { QTest::keyClicks(picker->field()->editor(), "k"); }, {}},
      {"a typed address without its spaces", [&] { type(host.get(), "connected-user-picker-field", "  kim@example.com "); },
       {"", "kim@example.com"}},
      {"no dot after the at", [&] { type(host.get(), "connected-user-picker-field", "kim@example"); }, {}},
      {"two ats", [&] { type(host.get(), "connected-user-picker-field", "kim@@example.com"); }, {}},
      {"a space inside", [&] { type(host.get(), "connected-user-picker-field", "kim ma@example.com"); }, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Emptied before each step, so that a report found afterwards was caused by this step.
    reports.clear();
    s.act();
    // Stops the test before last() is called on an empty list.
    ASSERT_FALSE(reports.isEmpty());
    // Typing reports at each key, so a step can leave several targets. Only the final one has to
    // match.
    EXPECT_EQ(reports.last(), s.expected);
  }
  // The last step left an unusable address in the field, so there is text here for the selection
  // to clear.
  click(host.get(), "picker-chip-u-cy");
  EXPECT_TRUE(picker->field()->text().isEmpty()) << "a selection clears the field";
  EXPECT_EQ(reports.last().label(), "cy@example.com");
  click(host.get(), "picker-chip-u-bo");
  EXPECT_EQ(reports.last().label(), "u-bo") << "without an address the label is the id";
  // Choosing Bo after Cy has to move the mark, since at most one chip is selected at a time.
  EXPECT_TRUE(in<HalvixChip>(host.get(), "picker-chip-u-bo")->isSelected());
  EXPECT_FALSE(in<HalvixChip>(host.get(), "picker-chip-u-cy")->isSelected());
}

TEST_F(PickerTest, WithEmailOffOnlyChipsPick) {
  ConnectedUserPicker* picker = make(false);
  // Without typed addresses the field is not built at all, so callers of field() must expect null.
  EXPECT_EQ(picker->field(), nullptr);
  EXPECT_EQ(in(host.get(), "picker-or-type"), nullptr);
  click(host.get(), "picker-chip-u-cy");
  EXPECT_EQ(reports.last(), (PickedTarget{"u-cy", "cy@example.com"}));
}

TEST_F(PickerTest, TheAddressCheck) {
  // Blanks around an address are ignored, but one inside makes it invalid, including the no-break
  // space U+00A0 and the em space U+2003. The domain needs a dot with something on both sides of
  // it, and the part before the at sign may not be empty.
  const struct {
    QString text;
    bool valid;
  } cases[] = {
      {"a@b.co", true},
      {"  a@b.co\t", true},
      {QString::fromUtf8("a\u00a0b@example.com"), false},
      {QString::fromUtf8("ab@exa\u2003mple.com"), false},
      {"a@b@c.com", false},
      {"a@example", false},
      {"a@.com", false},
      {"a@b.", false},
      {"@b.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SharingEmail::isValid(c.text), c.valid) << c.text.toStdString();
}

TEST_F(PickerTest, AFailedListLeavesTheFieldAndALateOneIsDropped) {
  // Set before the picker is built, because the picker asks for the list on its own.
  backend.on("GET", "/connections/list", FakeReply::json(QJsonObject{{"message", "down"}}, 500));
  auto failing = std::make_unique<QWidget>();
  QList<PickedTarget> got;
  auto* picker = new ConnectedUserPicker([&](const PickedTarget& t) { got.append(t); }, true, failing.get());
  ASSERT_TRUE(waitFor([picker] { return !picker->loading(); }));
  EXPECT_TRUE(picker->findChildren<HalvixChip*>().isEmpty());
  EXPECT_TRUE(snacks().isEmpty()) << "a failed list says nothing";
  type(failing.get(), "connected-user-picker-field", "kim@example.com");
  // The id stays empty, because a typed address is reported without looking for a user behind it.
  EXPECT_EQ(got.last(), (PickedTarget{"", "kim@example.com"}));

  // The list answers after the picker is gone.
  connections = QJsonArray{connection("u-ana", "Ana")};
  backend.on("GET", "/connections/list", [this](const RecordedRequest&) {
    // Copied here and captured by value, so the delayed reply doesn't depend on the fixture's list
    // when it wakes.
    const QJsonArray list = connections;
    return FakeReply::deferred([list]() -> QCoro::Task<FakeReply> {
      co_await Clock::instance().sleep(Millis(500));
      co_return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"data", list}}}});
    });
  });
  auto late = std::make_unique<QWidget>();
  int reported = 0;
  new ConnectedUserPicker([&](const PickedTarget&) { ++reported; }, true, late.get());
  ASSERT_TRUE(waitFor([&] { return !backend.requestsTo("/connections/list").isEmpty(); }));
  // Deleting the host deletes the picker as its child, long before the 500 ms of the reply have
  // passed on the test clock.
  late.reset();
  // Forty steps of 50 ms make two seconds, well beyond the reply's delay. Events are processed
  // after each step so that a waiting continuation gets to run.
  for (int i = 0; i < 40; ++i) {
    clock.advance(Millis(50));
    QCoreApplication::processEvents();
  }
  // The counter outlives the picker, so a report made after its deletion would show up here.
  EXPECT_EQ(reported, 0);
}

}  // namespace
