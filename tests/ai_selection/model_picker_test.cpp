// The model picker by its widgets: which groups start open, what a query
// shows, that collapsing during a query waits for the query to clear, and
// what a locked row answers.

#include "selection_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/widgets/ai/ai_model_picker_sheet.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/settings.h"

#include <QLineEdit>

#include <optional>

namespace {

// Shows an AiModelPickerSheet over three hand-made groups and reads back its open groups, visible
// rows and answers. One group holds the selection, one has no selection, and one has only locked
// rows, so the lists of ids and keys tell the rules apart. The sheet reports a clicked row through
// the callback given to its constructor; the tests store that in an optional, which stays empty
// until a row answers.
AiModelChoice pickerChoice(const char* key, const char* label, bool available = true, const char* reason = nullptr,
                           bool selected = false) {
  AiModelChoice c;
  c.key = QString::fromLatin1(key);
  c.label = QString::fromLatin1(label);
  c.available = available;
  // Without a reason the field stays unset, a case the sheet answers and labels differently from
  // "needs_upgrade".
  if (reason) c.lockReason = QString::fromLatin1(reason);
  c.selected = selected;
  c.source = QStringLiteral("managed");
  return c;
}

AiProviderGroup pickerGroup(const char* id, const char* name, QList<AiModelChoice> models) {
  return {QString::fromLatin1(id), QString::fromLatin1(name), std::move(models)};
}

// The labels are chosen for the query "gpt": it matches two of three rows in openai, none in
// anthropic and one of two in grok, where the match is a locked row.
QList<AiProviderGroup> pickerGroups() {
  return {pickerGroup("openai", "OpenAI",
                      {pickerChoice("o-mini", "gpt-4o-mini"), pickerChoice("o-4o", "gpt-4o", true, nullptr, true),
                       pickerChoice("o-o3", "o3-mini")}),
          pickerGroup("anthropic", "Anthropic", {pickerChoice("a-son", "claude-sonnet")}),
          pickerGroup("grok", "xAI Grok", {pickerChoice("g-45", "grok-4.5", false, "needs_upgrade"),
                                           pickerChoice("g-gpt", "gpt-grok", false, "needs_upgrade")})};
}

using ModelPickerTest = SelectionWorld;

}  // namespace

TEST_F(ModelPickerTest, OpenGroupsAndQueries) {
  // Declared before the sheet, whose callback writes to it, so that it outlives the sheet.
  std::optional<QString> answer;
  AiModelChoice pinnedAuto = pickerChoice("auto", "Auto (priority)");
  AiModelPickerSheet sheet(pickerGroups(), {pinnedAuto}, [&answer](QString a) { answer = a; });
  sheet.resize(420, 700);
  sheet.show();
  EXPECT_EQ(sheet.openGroups(), (QSet<QString>{"openai"})) << "only the group of the selection starts open";
  // A closed group still counts as visible through its header; only its rows are missing from the
  // row keys.
  EXPECT_EQ(sheet.visibleGroupIds(), (QStringList{"openai", "anthropic", "grok"}));
  EXPECT_EQ(sheet.visibleRowKeys(), (QStringList{"auto", "o-mini", "o-4o", "o-o3"}));
  auto* header = find<HalvixPressable>(&sheet, "ai-picker-group-openai");
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->accessibleState().expandable);
  EXPECT_TRUE(header->accessibleState().expanded);
  EXPECT_EQ(header->accessibleState().role, QAccessible::Button);

  auto* search = find<HalvixSearchField>(&sheet, "ai-model-picker-search");
  ASSERT_TRUE(search);
  // Selecting everything and pressing Backspace first makes each call replace the previous query.
  // With an empty text this alone clears the field.
  const auto type = [search](const QString& text) {
    search->editor()->selectAll();
    QTest::keyClick(search->editor(), Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(search->editor(), text);
  };
  type(QStringLiteral("  GPT "));
  // The query is trimmed and put in lower case before it is compared.
  EXPECT_EQ(sheet.query(), "gpt");
  EXPECT_EQ(sheet.visibleGroupIds(), (QStringList{"openai", "grok"}));
  EXPECT_EQ(sheet.visibleRowKeys(), (QStringList{"o-mini", "o-4o", "g-gpt"}))
      << "every matching group open with its matching rows only; the pinned row does not match";

  // A provider's name shows all its rows.
  type(QStringLiteral("anthro"));
  // The label claude-sonnet does not contain "anthro", so the row shows only because its group's
  // name matches, and without the group having been opened by hand.
  EXPECT_EQ(sheet.visibleRowKeys(), (QStringList{"a-son"}));

  // Collapsing while searching shows nothing new until the query is cleared.
  type(QStringLiteral("gpt"));
  // This is the header found before the first query, so the test relies on the sheet keeping that
  // widget while it filters.
  click(header);
  EXPECT_EQ(sheet.visibleRowKeys(), (QStringList{"o-mini", "o-4o", "g-gpt"}));
  type(QString());
  // The collapse takes effect now, and the groups that only the search had opened are closed
  // again, which leaves the pinned row.
  EXPECT_EQ(sheet.visibleRowKeys(), (QStringList{"auto"}));
  EXPECT_FALSE(header->accessibleState().expanded);
  // Clicks on a header and typing must not answer; only rows do.
  EXPECT_FALSE(answer);
}

TEST_F(ModelPickerTest, RowsAnswerTheirKeyOrTheirLock) {
  std::optional<QString> answer;
  AiModelChoice lockedPin = pickerChoice("cloud", "Halvix Cloud", false);
  AiModelPickerSheet sheet(pickerGroups(), {lockedPin}, [&answer](QString a) { answer = a; });
  sheet.show();
  // The selection is in openai, so grok starts closed and its row has to be brought up before the
  // click.
  sheet.toggleGroup(QStringLiteral("grok"));
  click(find(&sheet, "ai-picker-row-g-45"));
  EXPECT_EQ(answer.value_or(""), "__locked__|needs_upgrade");
  click(find(&sheet, "ai-picker-row-cloud"));
  // A lock without a reason answers with the same prefix and nothing after the bar.
  EXPECT_EQ(answer.value_or(""), "__locked__|");
  click(find(&sheet, "ai-picker-row-o-4o"));
  EXPECT_EQ(answer.value_or(""), "o-4o");

  const AppLocalizations& t = AppLocalizations::of(&sheet);
  // Both choices have the source "managed", so it is the lock reason that decides the label of a
  // locked row.
  EXPECT_EQ(AiModelPickerSheet::sourceLabel(t, pickerChoice("x", "x", false, "needs_upgrade")), t.text(tx::msgNotInYourPlan));
  EXPECT_EQ(AiModelPickerSheet::sourceLabel(t, pickerChoice("x", "x", false)), t.text(tx::msgNeedsOwnKey));
  AiModelChoice local = pickerChoice("x", "x");
  local.source = QStringLiteral("local");
  EXPECT_EQ(AiModelPickerSheet::sourceLabel(t, local), t.text(tx::settingsAiPriorityLocal));
  // An available choice with no source gets no label at all.
  local.source.clear();
  EXPECT_TRUE(AiModelPickerSheet::sourceLabel(t, local).isEmpty());
}
