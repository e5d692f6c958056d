/*
 * Turns group and conversation records into the entries of a ForwardSheetPanel, and turns the keys
 * that panel hands back into ForwardTargets. show() opens the bottom sheet with buildContent() as
 * its content builder, waits for the result and decodes it with targetsOf(). The two halves meet
 * in the key prefix, "g:" or "u:", which dmForwardEntry() writes and targetsOf() strips, so both
 * must change together.
 */
#include "features/messages/presentation/widgets/forward_sheet.h"

#include "features/messages/presentation/widgets/forward_sheet_panel.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/keys/msg.h"

#include <QPointer>
#include <QStringList>

#include <utility>

namespace {

QString forwardRecordText(const QVariantMap& record, const char* key) { return record.value(QLatin1String(key)).toString(); }

ForwardSheetEntry dmForwardEntry(const QVariantMap& record, bool isGroup, const ForwardSheetOptions& options,
                          const AppLocalizations& t) {
  const QString id = !forwardRecordText(record, "userId").isEmpty() ? forwardRecordText(record, "userId") : forwardRecordText(record, "groupId");
  const QString name = forwardRecordText(record, "displayName").trimmed();
  const QString email = forwardRecordText(record, "email");
  ForwardSheetEntry e;
  // The prefix follows isGroup, not the field the id came from, and keeps equal ids apart: group
  // 42 becomes "g:42" and user 42 becomes "u:42".
  e.key = (isGroup ? QStringLiteral("g:") : QStringLiteral("u:")) + id;
  e.objectName = QStringLiteral("forward-target-") + e.key;
  e.firstSection = isGroup;
  e.title = name.isEmpty() ? email : name;
  if (isGroup) e.subtitle = t.text(tx::msgTextForwardGroupsSection);
  e.searchable = {forwardRecordText(record, "displayName"), email};
  // options is only borrowed here, so the closure below holds its own copies; it runs again for
  // each row the panel rebuilds.
  const auto avatarFor = options.avatarFor;
  e.leading = [avatarFor, record, title = e.title]() -> QWidget* {
    return avatarFor ? avatarFor(record) : forwardLetterAvatar(title, kForwardAvatarRadius);
  };
  return e;
}

}  // namespace

QWidget* ForwardSheet::buildContent(QWidget* context, const ForwardSheetOptions& options,
                                    const std::function<void(const QVariant&)>& close) {
  const AppLocalizations& t = AppLocalizations::of(context);
  QList<ForwardSheetEntry> entries;
  for (const QVariant& g : options.groups) entries.append(dmForwardEntry(g.toMap(), true, options, t));
  for (const QVariant& c : options.chats) entries.append(dmForwardEntry(c.toMap(), false, options, t));
  ForwardSheetLook look;
  look.objectName = QStringLiteral("forward-sheet");
  look.title = t.text(tx::msgForwardTitle, options.messageCount);
  look.firstHeading = t.text(tx::msgTextForwardGroupsSection);
  look.secondHeading = t.text(tx::msgTextForwardChatsSection);
  look.headingsOnlyWhenBoth = true;
  look.upperCaseHeadings = true;
  look.searchKey = QStringLiteral("forward-search");
  look.sendKey = QStringLiteral("forward-send");
  // 62% of the window's height: 620 for a window of 1000, and 496 when there is no context to
  // measure.
  const int height = int((context && context->window() ? context->window()->height() : 800) * 0.62);
  return new ForwardSheetPanel(std::move(look), std::move(entries), height, close, context);
}

QList<ForwardTarget> ForwardSheet::targetsOf(const QVariant& result) {
  QList<ForwardTarget> targets;
  // Keeps the order of the keys; one with neither prefix is dropped, and an invalid QVariant gives
  // an empty list.
  for (const QString& key : result.toStringList()) {
    if (key.startsWith(u"g:")) targets.append({key.mid(2), true});
    else if (key.startsWith(u"u:")) targets.append({key.mid(2), false});
  }
  return targets;
}

QCoro::Task<std::optional<QList<ForwardTarget>>> ForwardSheet::show(QWidget* context, ForwardSheetOptions options) {
  // The context can be destroyed while the coroutine is suspended, so it is checked again after
  // the wait.
  QPointer<QWidget> guard(context);
  HalvixBottomSheet::ContentBuilder build = [context, options](const HalvixOverlayPresenter::Close& close) {
    return buildContent(context, options, close);
  };
  auto sheet = HalvixBottomSheet::show<QVariant>(context, std::move(build), QString(), true);
  const std::optional<QVariant> chosen = co_await std::move(sheet);
  if (!chosen || !guard) co_return std::nullopt;
  QList<ForwardTarget> targets = targetsOf(*chosen);
  // The panel's close button passes an invalid QVariant, which ends here as "nothing chosen".
  if (targets.isEmpty()) co_return std::nullopt;
  co_return targets;
}
