/*
 * Turns the optional callbacks of a media viewer into rows of a bottom sheet and runs the one the
 * user picks. The entries are first built as plain data, then shown as buttons that report only
 * their index; the index travels back through the sheet's close call as a QVariant and is looked
 * up in the same list. No entry runs while the coroutine waits for the sheet: it resumes with the
 * answer, closes the viewer if the entry asks for it, and runs the entry last.
 */
#include "features/messages/presentation/widgets/media_action_menu.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QIcon>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

#include <utility>

// The two flags in each entry are closesViewer and danger, in that order: show in chat, reply and
// delete close the viewer, and delete alone is drawn in the alert colour. With no actions and only
// onSave set, the list holds the single save entry.
QList<MediaActionMenu::Entry> MediaActionMenu::entries(QWidget* context, const std::optional<ChatMediaActions>& actions,
                                                       std::function<void()> onSave,
                                                       std::function<void()> onCreateSticker) {
  const AppLocalizations& t = AppLocalizations::of(context);
  QList<Entry> out;
  if (actions && actions->onShowInChat)
    out.append({"media-menu-show-in-chat", t.text(tx::msgMediaShowInChat), "assets/icons/chat-bubble.svg", true, false,
                actions->onShowInChat});
  if (onCreateSticker)
    out.append({"media-menu-create-sticker", t.text(tx::msgMediaCreateSticker), "assets/icons/sticker.svg", false, false,
                std::move(onCreateSticker)});
  if (onSave)
    out.append({"media-menu-save", t.text(tx::msgMediaSaveImage), "assets/icons/download.svg", false, false, std::move(onSave)});
  if (actions && actions->onReply)
    out.append({"media-menu-reply", t.text(tx::msgActionReply), "assets/icons/reply.svg", true, false, actions->onReply});
  // The empty icon path is a marker: buildContent draws the bin glyph in its place.
  if (actions && actions->onDelete)
    out.append({"media-menu-delete", t.text(tx::commonDelete), QString(), true, true, actions->onDelete});
  return out;
}

QWidget* MediaActionMenu::buildContent(QWidget* context, const QList<Entry>& entries,
                                       const std::function<void(int)>& choose) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("media-menu"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  const HalvixColors c = hv(context);
  const qreal dpr = context ? context->devicePixelRatioF() : 1.0;
  for (int i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    auto* row = new QToolButton(content);
    row->setObjectName(e.key);
    row->setText(e.label);
    row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->setAutoRaise(true);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setMinimumHeight(48);
    row->setIconSize(QSize(22, 22));
    const QColor ink = e.danger ? c.alert : c.text;
    row->setIcon(QIcon(e.icon.isEmpty() ? HalvixGlyphs::pixmap(HalvixGlyph::bin, 22, ink, dpr)
                                        : HalvixGlyphs::svg(e.icon, 22, ink, dpr)));
    QPalette pal = row->palette();
    pal.setColor(QPalette::ButtonText, ink);
    row->setPalette(pal);
    QFont font = row->font();
    font.setWeight(QFont::Medium);
    row->setFont(font);
    // Both captures are copies, since the loop variable and the reference to choose are gone by
    // the time of a click. The row is also the connection's context, so the connection ends with
    // it.
    QObject::connect(row, &QToolButton::clicked, row, [choose, i] { choose(i); });
    column->addWidget(row);
  }
  return content;
}

// The actions and callbacks are taken by value because the coroutine goes on after its caller has
// returned; references could dangle once it waits for the sheet.
QCoro::Task<> MediaActionMenu::show(QWidget* context, std::optional<ChatMediaActions> actions,
                                    std::function<void()> onSave, std::function<void()> onCreateSticker,
                                    std::function<void()> closeViewer) {
  const QList<Entry> list = entries(context, actions, std::move(onSave), std::move(onCreateSticker));
  if (list.isEmpty()) co_return;
  // The context may be destroyed while the sheet is open. The guard is null then, and the choice
  // is dropped.
  QPointer<QWidget> guard(context);
  // Named before the await: g++ 12 mishandles temporaries inside co_await.
  HalvixBottomSheet::ContentBuilder build = [context, list](const HalvixOverlayPresenter::Close& close) {
    return buildContent(context, list, [close](int index) { close(QVariant(index)); });
  };
  auto sheet = HalvixBottomSheet::show<QVariant>(context, std::move(build), QString());
  const std::optional<QVariant> chosen = co_await std::move(sheet);
  // The sheet is closed by now; the viewer goes before a message action runs.
  if (!chosen || !guard) co_return;
  const int index = chosen->toInt();
  // The builder holds a copy of this list, so an index from a row fits it; the check keeps any
  // other number from reading outside it.
  if (index < 0 || index >= list.size()) co_return;
  // The list lives in the coroutine's frame, not in the viewer, so the entry can still be run
  // after closeViewer.
  const Entry& entry = list[index];
  if (entry.closesViewer && closeViewer) closeViewer();
  if (entry.run) entry.run();
}
