// The picker's provider groups over the cases that decide them: what an
// empty or partial availability offers, locks and their order, merging an
// offered model into a suggested row, and the selection marks.

#include "core/services/ai_platform/ai_provider_groups.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Calls buildAiProviderGroups on availabilities parsed from JSON and checks the groups, rows,
// locks and keys that come back; no page or backend takes part. groupsKey is handed in as the key
// builder, so each row's key reveals which entry, provider, model and account were chosen for it.
// The other helpers reduce a result to ids or labels, so one comparison covers both content and
// order.
AiSelectionAvailability groupsAvailability(const char* json) {
  return AiSelectionAvailability::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Without an entry the key falls back to "managed" and an empty account. With one it takes the
// entry's source and account, as in "pick|byo|openai|openai:gpt-4o|acc-1". An entry with no
// account also ends in a bare bar.
QString groupsKey(const std::optional<AiSelectionEntry>& entry, const QString& provider, const QString& model) {
  if (!entry) return QStringLiteral("pick|managed|") + provider + u'|' + model + u'|';
  return QStringLiteral("pick|") + entry->source + u'|' + provider + u'|' + model + u'|' + entry->accountId.value_or("");
}

QStringList groupIds(const QList<AiProviderGroup>& groups) {
  QStringList out;
  for (const AiProviderGroup& g : groups) out << g.id;
  return out;
}

QStringList labelsOf(const AiProviderGroup& g) {
  QStringList out;
  for (const AiModelChoice& c : g.models) out << c.label;
  return out;
}

// The pointer leads into the list passed in, so that list has to be kept in a variable while the
// pointer is used. Null means there is no such group, which one test checks for.
const AiProviderGroup* groupOf(const QList<AiProviderGroup>& groups, const QString& id) {
  for (const AiProviderGroup& g : groups)
    if (g.id == id) return &g;
  return nullptr;
}

}  // namespace

TEST(ProviderGroups, AnUnloadedAvailabilityOffersTheFiveBuiltInsOpen) {
  const QList<AiProviderGroup> groups =
      buildAiProviderGroups(AiSelectionAvailability::empty(), QString(), true, groupsKey);
  EXPECT_EQ(groupIds(groups), (QStringList{"openai", "anthropic", "gemini", "grok", "deepseek"}));
  EXPECT_EQ(groups[0].name, "OpenAI");
  EXPECT_EQ(labelsOf(groups[0]), (QStringList{"gpt-4o-mini", "gpt-4o", "o3-mini"}));
  for (const AiProviderGroup& g : groups)
    for (const AiModelChoice& c : g.models) {
      // With nothing loaded there is no entry to judge by, so the rows are open and carry neither
      // a reason nor a source.
      EXPECT_TRUE(c.available) << c.label.toStdString();
      EXPECT_FALSE(c.lockReason);
      EXPECT_TRUE(c.source.isEmpty());
    }
  // The builder is given the suggested model with its provider in front, "openai:gpt-4o", although
  // the row's label is just "gpt-4o".
  EXPECT_EQ(groups[0].models[1].key, "pick|managed|openai|openai:gpt-4o|");
}

TEST(ProviderGroups, LocksAndTheirOrder) {
  // The own key lists one id twice, once without a name, where the id becomes the label. openai
  // also stands under "locked", to set a usable key against a lock from the server.
  const QList<AiProviderGroup> groups = buildAiProviderGroups(groupsAvailability(R"({
      "managed": [{"source": "managed", "providerId": "mistral", "providerName": "Mistral AI",
                   "models": [{"id": "mistral:large", "name": "large"}]},
                  {"source": "managed", "providerId": "empty", "models": [{"id": ""}]}],
      "byo": [{"source": "byo", "providerId": "openai", "accountId": "acc-1",
               "models": [{"id": "openai:gpt-4o"}, {"id": "openai:gpt-4o", "name": "gpt-4o"}, {"id": "x", "name": "gpt-4.1"}]}],
      "locked": [{"providerId": "anthropic", "reason": "needs_upgrade"}, {"providerId": "openai", "reason": "needs_upgrade"}]})"),
      QString(), true, groupsKey);
  // Unlocked first (built-in order, then the others by name), locked after.
  EXPECT_EQ(groupIds(groups), (QStringList{"openai", "mistral", "anthropic", "gemini", "grok", "deepseek"}));
  const AiProviderGroup* anthropic = groupOf(groups, "anthropic");
  ASSERT_TRUE(anthropic);
  EXPECT_TRUE(anthropic->isLocked());
  EXPECT_EQ(anthropic->lockReason().value_or(""), "needs_upgrade");
  // gemini appears nowhere in the answer, so its reason is the default one and not one sent by the
  // server.
  EXPECT_EQ(groupOf(groups, "gemini")->lockReason().value_or(""), "needs_own_key");
  EXPECT_EQ(groupOf(groups, "mistral")->name, "Mistral AI");
  EXPECT_FALSE(groupOf(groups, "empty")) << "an entry without a labelled model makes no group";

  // The own key makes gpt-4o available under the key's account; the raw id forms its own row.
  const AiProviderGroup& openai = groups[0];
  EXPECT_FALSE(openai.isLocked());
  EXPECT_FALSE(openai.lockReason()) << "a group with an available row has no lock, whatever the server lists";
  // The three suggested rows keep their places and the added ones follow by label: gpt-4.1 is last
  // in the input but comes before openai:gpt-4o.
  EXPECT_EQ(labelsOf(openai), (QStringList{"gpt-4o-mini", "gpt-4o", "o3-mini", "gpt-4.1", "openai:gpt-4o"}));
  const AiModelChoice& gpt4o = openai.models[1];
  EXPECT_TRUE(gpt4o.available);
  // The offered model was merged into the suggested row at index 1, which took over its source and
  // account, and no second gpt-4o row was added.
  EXPECT_EQ(gpt4o.source, "byo");
  EXPECT_EQ(gpt4o.key, "pick|byo|openai|openai:gpt-4o|acc-1");
  EXPECT_EQ(openai.models[4].key, gpt4o.key) << "the raw id finds the same entry and model";
  // The key uses the model's id "x", not its label gpt-4.1.
  EXPECT_EQ(openai.models[3].key, "pick|byo|openai|x|acc-1");
  // The key does not list gpt-4o-mini, so this row is locked inside an open group. Here the
  // server's reason for openai does apply.
  EXPECT_FALSE(openai.models[0].available);
  EXPECT_EQ(openai.models[0].lockReason.value_or(""), "needs_upgrade");
}

TEST(ProviderGroups, LabelsDifferingInCaseMakeOneChoice) {
  const QList<AiProviderGroup> groups = buildAiProviderGroups(groupsAvailability(R"({
      "managed": [{"source": "managed", "providerId": "acme", "models": [{"id": "a", "name": "Turbo"}, {"id": "b", "name": "turbo"},
                  {"id": "c", "name": "alpha"}]}]})"),
      QString(), true, groupsKey);
  const AiProviderGroup* acme = groupOf(groups, "acme");
  ASSERT_TRUE(acme);
  EXPECT_EQ(acme->name, "acme") << "no name and not built in: its id";
  // Of Turbo and turbo the first spelling stays. The sorting ignores case too, otherwise the
  // capital T would come before alpha.
  EXPECT_EQ(labelsOf(*acme), (QStringList{"alpha", "Turbo"}));
}

TEST(ProviderGroups, SelectionMarksFollowTheFlagAndTheModelPart) {
  // Two providers offer the same model, one with the provider in its id and one without, so a
  // match on the whole id would find at most one.
  const AiSelectionAvailability a = groupsAvailability(R"({
      "managed": [{"source": "managed", "providerId": "openai", "models": [{"id": "openai:gpt-4o", "name": "gpt-4o"}]}],
      "local": [{"source": "local", "providerId": "ollama", "models": [{"id": "gpt-4o", "name": "gpt-4o"}]}]})");
  const auto marked = [](const QList<AiProviderGroup>& groups) {
    QStringList out;
    for (const AiProviderGroup& g : groups)
      for (const AiModelChoice& c : g.models)
        if (c.selected) out << g.id + u'/' + c.label;
    return out;
  };
  // Only the part after the colon counts, without regard to case: "other:GPT-4o" becomes gpt-4o
  // and marks both rows.
  EXPECT_EQ(marked(buildAiProviderGroups(a, "other:GPT-4o", true, groupsKey)),
            (QStringList{"openai/gpt-4o", "ollama/gpt-4o"}))
      << "the provider is not compared";
  // With the flag off nothing is marked, even though this value equals an offered id exactly.
  EXPECT_TRUE(marked(buildAiProviderGroups(a, "openai:gpt-4o", false, groupsKey)).isEmpty());
  const QList<AiProviderGroup> groups = buildAiProviderGroups(a, "openai:gpt-4o", true, groupsKey);
  EXPECT_EQ(groups[0].selectedModel()->label, "gpt-4o");
  // The entry's source is "local", and its row gets the device icon.
  EXPECT_EQ(groupOf(groups, "ollama")->models[0].icon, AiModelIcon::device);
}

TEST(ProviderGroups, DisplayNames) {
  // Id and name are trimmed, and a name that differs from the id only in case counts as no name,
  // so the built-in spelling is used.
  EXPECT_EQ(aiProviderDisplayName(" openai ", QStringLiteral("OPENAI")), "OpenAI");
  // A name that really differs wins over the built-in one.
  EXPECT_EQ(aiProviderDisplayName("openai", QStringLiteral("My OpenAI")), "My OpenAI");
  // mistral has no built-in name, so without a name of its own the id is shown as it is.
  EXPECT_EQ(aiProviderDisplayName("mistral", std::nullopt), "mistral");
  EXPECT_EQ(aiProviderDisplayName("mistral", QStringLiteral(" mistral ")), "mistral");
}
