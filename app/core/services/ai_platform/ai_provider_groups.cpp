/*
 * Builds the rows of the model picker from a constant table of built-in providers and from the
 * models that the server's availability record offers. For each provider, buildAiProviderGroups()
 * merges suggested and offered labels without duplicates, then looks up the entry that offers each
 * label; that entry, or its absence, decides the row's id, source, icon and lock. Provider ids and
 * labels are matched without regard to case. The sort comes last because it depends on the
 * finished rows: a group with nothing to pick goes behind the others.
 */
#include "core/services/ai_platform/ai_provider_groups.h"

#include "core/services/ai_platform/ai_model_ids.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// The table supplies the order of the groups, the fallback display names and the suggested rows at
// once. An entry added here shows up as a group even when the server offers nothing for it.
const QList<AiProviderOption>& aiProviderOptions() {
  static const QList<AiProviderOption> options = {
      {QStringLiteral("openai"), QStringLiteral("OpenAI"),
       {QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o"), QStringLiteral("o3-mini")}},
      {QStringLiteral("anthropic"), QStringLiteral("Anthropic"),
       {QStringLiteral("claude-3-5-sonnet-latest"), QStringLiteral("claude-3-5-haiku-latest")}},
      {QStringLiteral("gemini"), QStringLiteral("Google Gemini"),
       {QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-pro")}},
      {QStringLiteral("grok"), QStringLiteral("xAI Grok"), {QStringLiteral("grok-4.5"), QStringLiteral("grok-4.3")}},
      {QStringLiteral("deepseek"), QStringLiteral("DeepSeek"),
       {QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-reasoner")}},
  };
  return options;
}

bool AiProviderGroup::isLocked() const {
  // none_of() is true for an empty list, so without the first check a group with no rows would
  // count as locked.
  return !models.isEmpty() &&
         std::none_of(models.begin(), models.end(), [](const AiModelChoice& c) { return c.available; });
}

std::optional<QString> AiProviderGroup::lockReason() const {
  if (!isLocked()) return std::nullopt;
  for (const AiModelChoice& c : models)
    if (c.lockReason && !c.lockReason->isEmpty()) return c.lockReason;
  return QStringLiteral("needs_own_key");
}

std::optional<AiModelChoice> AiProviderGroup::selectedModel() const {
  for (const AiModelChoice& c : models)
    if (c.selected) return c;
  return std::nullopt;
}

namespace {

bool groupsSame(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Labels come either from suggested ids or from the server's own labels, so an option is compared
// by display id, name and label.
bool optionOffers(const AiSelectionModelOption& m, const QString& wanted) {
  return groupsSame(AiModelIds::display(m.id), wanted) || groupsSame(m.name, wanted) || groupsSame(m.label(), wanted);
}

// `entries`: the provider's entries, managed, then own-key, then local.
const AiSelectionEntry* groupEntryFor(const QList<const AiSelectionEntry*>& entries, const QString& label) {
  const QString wanted = AiModelIds::display(label).toLower();
  // The first match wins, which makes the order of `entries` the precedence: a model offered both
  // as managed and with an own key resolves to the managed entry.
  for (const AiSelectionEntry* e : entries)
    for (const AiSelectionModelOption& m : e->models)
      if (optionOffers(m, wanted)) return e;
  return nullptr;
}

// Prefers the id the server gave the option. For an entry that groupEntryFor() returned for the
// same label the loop finds a match, so the composed id is only a fallback.
QString groupIdFor(const AiSelectionEntry& entry, const QString& label) {
  const QString wanted = AiModelIds::display(label).toLower();
  for (const AiSelectionModelOption& m : entry.models)
    if (optionOffers(m, wanted)) return m.id;
  return AiModelIds::qualify(entry.providerId, label);
}

int builtInOrder(const QString& id) {
  const QList<AiProviderOption>& options = aiProviderOptions();
  for (int i = 0; i < options.size(); ++i)
    if (groupsSame(options[i].id, id)) return i;
  // Providers outside the table get its size, 5, which places them after indexes 0 to 4 and level
  // with one another.
  return static_cast<int>(options.size());
}

}  // namespace

QString aiProviderDisplayName(const QString& id, const std::optional<QString>& name) {
  const QString trimmedId = id.trimmed();
  const QString trimmedName = name.value_or(QString()).trimmed();
  // A name that repeats the id in other capitals is passed over: id "openai" with name "openAI"
  // yields the table's "OpenAI". An id outside the table, such as "custom" with name "Custom",
  // still comes back as "Custom" at the end.
  if (!trimmedName.isEmpty() && !groupsSame(trimmedName, trimmedId)) return trimmedName;
  for (const AiProviderOption& o : aiProviderOptions())
    if (groupsSame(o.id, trimmedId) && !o.displayName.isEmpty()) return o.displayName;
  return trimmedName.isEmpty() ? trimmedId : trimmedName;
}

QList<AiProviderGroup> buildAiProviderGroups(const AiSelectionAvailability& availability,
                                             const QString& selectedModelId, bool selectionApplies,
                                             const AiChoiceKeyBuilder& keyFor) {
  const QString selectedPart = AiModelIds::display(selectedModelId).toLower();
  const QList<AiSelectionEntry> all = availability.all();

  QHash<QString, QString> names;  // lower-cased id → first name found
  for (const AiSelectionEntry& e : all)
    if (!e.providerName.isEmpty() && !names.contains(e.providerId.toLower()))
      names.insert(e.providerId.toLower(), e.providerName);
  // Locked records only fill in names the entries did not give; they add no provider to the list
  // below.
  for (const AiSelectionLocked& l : availability.locked)
    if (!l.providerName.isEmpty() && !names.contains(l.providerId.toLower()))
      names.insert(l.providerId.toLower(), l.providerName);

  // Each provider's entries in reading order, found once instead of per model.
  QHash<QString, QList<const AiSelectionEntry*>> byProvider;
  // The pointers lead into the lists of `availability`, which must stay unchanged during the call.
  // The order of the three lists is the precedence groupEntryFor() relies on.
  for (const QList<AiSelectionEntry>* list : {&availability.managed, &availability.byo, &availability.local})
    for (const AiSelectionEntry& e : *list) byProvider[e.providerId.toLower()].append(&e);

  QStringList providers;
  QSet<QString> seen;
  const auto addProvider = [&](const QString& id) {
    if (id.isEmpty() || seen.contains(id.toLower())) return;
    seen.insert(id.toLower());
    providers.append(id);
  };
  // Built-in providers go first, so their spelling of an id is kept and a server entry that
  // differs only in case adds no second group.
  for (const AiProviderOption& o : aiProviderOptions()) addProvider(o.id);
  for (const AiSelectionEntry& e : all) addProvider(e.providerId);

  QList<AiProviderGroup> groups;
  for (const QString& providerId : providers) {
    QStringList labels;
    // Spans suggested and offered labels: a model already suggested gets no second row when the
    // server offers it under the same label.
    QSet<QString> taken;
    for (const AiProviderOption& o : aiProviderOptions()) {
      if (!groupsSame(o.id, providerId)) continue;
      for (const QString& model : o.suggestedModels) {
        const QString part = AiModelIds::display(model);
        if (part.isEmpty() || taken.contains(part.toLower())) continue;
        taken.insert(part.toLower());
        labels.append(part);
      }
    }
    QStringList offered;
    const QList<const AiSelectionEntry*> entries = byProvider.value(providerId.toLower());
    for (const AiSelectionEntry* e : entries) {
      for (const AiSelectionModelOption& m : e->models) {
        const QString label = m.label();
        if (label.isEmpty() || taken.contains(label.toLower())) continue;
        taken.insert(label.toLower());
        offered.append(label);
      }
    }
    // Only the offered labels are sorted. The suggested ones stay in table order in front of them,
    // which keeps the default model on top.
    std::stable_sort(offered.begin(), offered.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    labels += offered;

    AiProviderGroup group;
    group.id = providerId;
    group.name = aiProviderDisplayName(providerId, names.value(providerId.toLower()));
    for (const QString& label : labels) {
      const AiSelectionEntry* found = groupEntryFor(entries, label);
      const std::optional<AiSelectionEntry> entry =
          found ? std::optional<AiSelectionEntry>(*found) : std::optional<AiSelectionEntry>();
      AiModelChoice choice;
      choice.label = label;
      // Until the availability has loaded, a missing entry proves nothing, so the row stays open;
      // after that it means locked.
      choice.available = entry.has_value() || !availability.loaded;
      const QString modelId = entry ? groupIdFor(*entry, label)
                                    : (label.isEmpty() ? QString()
                                                       : providerId + u':' + AiModelIds::display(label));
      // Without a key builder the model id itself is the key.
      choice.key = keyFor ? keyFor(entry, providerId, modelId) : modelId;
      choice.source = entry ? entry->source : QString();
      if (!choice.available)
        choice.lockReason = availability.lockReasonFor(providerId).value_or(QStringLiteral("needs_own_key"));
      choice.selected = selectionApplies && !selectedPart.isEmpty() &&
                        AiModelIds::display(modelId).toLower() == selectedPart;
      choice.icon = entry && entry->source == u"local" ? AiModelIcon::device : AiModelIcon::cloud;
      group.models.append(choice);
    }
    if (!group.models.isEmpty()) groups.append(group);
  }

  std::stable_sort(groups.begin(), groups.end(), [](const AiProviderGroup& a, const AiProviderGroup& b) {
    // Lock state outranks table position: an open "gemini" group (index 2) comes before a locked
    // "openai" group (index 0). Names decide only between providers outside the table.
    if (a.isLocked() != b.isLocked()) return !a.isLocked();
    const int oa = builtInOrder(a.id), ob = builtInOrder(b.id);
    if (oa != ob) return oa < ob;
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return groups;
}
