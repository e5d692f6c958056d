/*
 * Builds the bottom sheet for picking forward targets and turns its result back into targets.
 * buildContent gives each target an entry under its key(), and targetsOf reads the result as a
 * list of keys and looks them up in a table made from the same two lists. show joins the two
 * across a suspension, so both steps have to see the same groups and people. Callers of show get
 * nullopt for each outcome that leaves no target.
 */
#include "features/messages/presentation/widgets/group_forward_sheet.h"

#include "features/messages/presentation/widgets/forward_sheet_panel.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/keys/group.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <utility>

namespace {

// The key and the section both depend on isGroup, so the flag has to be right before this is
// called. The leading factory outlives the call and therefore captures the glyph by value, not the
// target.
ForwardSheetEntry groupForwardEntry(const GroupForwardTarget& target) {
  ForwardSheetEntry e;
  e.key = target.key();
  e.objectName = QStringLiteral("group-forward-target-") + e.key;
  e.firstSection = target.isGroup;
  e.title = target.name;
  e.searchable = {target.name};
  const MessagesGlyph glyph = target.isGroup ? MessagesGlyph::group : MessagesGlyph::person;
  e.leading = [glyph] { return forwardGlyphAvatar(glyph, kForwardAvatarRadius); };
  return e;
}

}  // namespace

QWidget* GroupForwardSheet::buildContent(QWidget* context, const QList<GroupForwardTarget>& groups,
                                         const QList<GroupForwardTarget>& people,
                                         const std::function<void(const QVariant&)>& close) {
  const AppLocalizations& t = AppLocalizations::of(context);
  QList<ForwardSheetEntry> entries;
  // The lists say which section a target is in, whatever its flag says.
  for (GroupForwardTarget g : groups) {
    g.isGroup = true;
    entries.append(groupForwardEntry(g));
  }
  for (GroupForwardTarget p : people) {
    p.isGroup = false;
    entries.append(groupForwardEntry(p));
  }
  ForwardSheetLook look;
  look.objectName = QStringLiteral("group-forward-sheet");
  look.title = t.text(tx::groupChatForwardTitle);
  look.firstHeading = t.text(tx::groupChatForwardGroups);
  look.secondHeading = t.text(tx::groupChatForwardPeople);
  look.searchKey = QStringLiteral("group-forward-search");
  look.sendKey = QStringLiteral("group-forward-send");
  // Takes 62 % of the window's height, or of 800 without a context: a window 1000 high gives 620,
  // the fallback 496.
  const int height = int((context && context->window() ? context->window()->height() : 800) * 0.62);
  return new ForwardSheetPanel(std::move(look), std::move(entries), height, close, context);
}

QList<GroupForwardTarget> GroupForwardSheet::targetsOf(const QVariant& result, const QList<GroupForwardTarget>& groups,
                                                       const QList<GroupForwardTarget>& people) {
  QHash<QString, GroupForwardTarget> byKey;
  for (GroupForwardTarget g : groups) {
    g.isGroup = true;
    // The key prefix keeps a group "g:7" and a person "u:7" apart. Two targets with the same key
    // share one slot, and the later one wins.
    byKey.insert(g.key(), g);
  }
  for (GroupForwardTarget p : people) {
    p.isGroup = false;
    byKey.insert(p.key(), p);
  }
  QList<GroupForwardTarget> targets;
  // The order follows the result, not the lists. A key that is in neither list is skipped, and a
  // result that does not convert to a string list gives no targets.
  for (const QString& key : result.toStringList())
    if (const auto it = byKey.constFind(key); it != byKey.cend()) targets.append(*it);
  return targets;
}

QCoro::Task<std::optional<QList<GroupForwardTarget>>> GroupForwardSheet::show(QWidget* context,
                                                                              QList<GroupForwardTarget> groups,
                                                                              QList<GroupForwardTarget> people) {
  // The context can be destroyed while the coroutine waits for the sheet; the guard then reads as
  // null.
  QPointer<QWidget> guard(context);
  HalvixBottomSheet::ContentBuilder build = [context, groups, people](const HalvixOverlayPresenter::Close& close) {
    return buildContent(context, groups, people, close);
  };
  auto sheet = HalvixBottomSheet::show<QVariant>(context, std::move(build), QString(), true);
  const std::optional<QVariant> chosen = co_await std::move(sheet);
  if (!chosen || !guard) co_return std::nullopt;
  QList<GroupForwardTarget> targets = targetsOf(*chosen, groups, people);
  // An empty choice counts as no choice, so a returned list holds at least one target.
  if (targets.isEmpty()) co_return std::nullopt;
  co_return targets;
}
