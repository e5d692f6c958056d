/*
 * Asks the user two questions and hands the answers back to awaiting coroutines. A static builder
 * makes each panel, and its buttons call the given close function with the chosen enum value as an
 * integer. The coroutine shows the panel through the design system, waits, and casts that integer
 * back to the enum. An empty result means that no choice was made, either because the context
 * widget is gone or because the panel closed without a value.
 */
#include "features/messages/presentation/widgets/messages_home_dialogs.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace {

// The format is fixed to plain text because QLabel would otherwise guess, and a text that looks
// like markup would be rendered as such.
QLabel* plain(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// A line icon, with a small plus at its lower trailing corner when `adds`.
QPixmap plusEntryIcon(MessagesGlyph glyph, bool adds, const QColor& color, qreal dpr) {
  // Everything is laid out on a 24 unit square. With the plus, the main glyph shrinks to 19 at the
  // top left and the plus takes 14 to 24 in both directions, so the two squares share 5 units.
  // Without it the glyph gets 22, centred by a margin of 1.
  const int size = 24;
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  drawMessagesGlyph(p, glyph, adds ? QRectF(0, 0, 19, 19) : QRectF(1, 1, 22, 22), color);
  if (adds) drawMessagesGlyph(p, MessagesGlyph::plus, QRectF(14, 14, 10, 10), color);
  return pixmap;
}

// One entry of the plus menu: its icon, a title and perhaps a subtitle, tapped anywhere.
PeopleCard* plusEntry(const QString& key, const QPixmap& icon, const QString& title, const QString& subtitle,
                      const HalvixColors& c, std::function<void()> onTap, QWidget* parent) {
  auto* row = new PeopleCard(std::move(onTap), parent);
  row->setObjectName(key);
  row->setFilled(false);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 10, 16, 10);
  line->setSpacing(16);
  auto* glyph = new QLabel(row);
  // The child names are derived from the row's key, so each part of an entry can be found by name.
  glyph->setObjectName(key + QStringLiteral("-icon"));
  glyph->setFixedSize(24, 24);
  glyph->setPixmap(icon);
  line->addWidget(glyph, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* head = plain(title, row);
  head->setObjectName(key + QStringLiteral("-title"));
  // The colour is written into the style sheet as it is now, so a later theme change does not
  // reach an entry already built.
  head->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(c.text.name()));
  texts->addWidget(head);
  // An entry without a subtitle gets no second label at all, so the title alone is centred beside
  // the icon.
  if (!subtitle.isEmpty()) {
    auto* sub = plain(subtitle, row);
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name()));
    texts->addWidget(sub);
  }
  line->addLayout(texts, 1);
  return row;
}

}  // namespace

// The panel is returned without a parent, so whoever calls this must take ownership. The context
// serves only to look up the language and the colours.
QWidget* MessagesHomeDialogs::buildDeletionPanel(QWidget* context, const std::function<void(const QVariant&)>& close) {
  const AppLocalizations& t = AppLocalizationScope::instance().current(context);
  const HalvixColors c = hv(context);
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("delete-conversation-dialog"));
  panel->setMinimumWidth(320);
  // A plain QWidget does not paint a background of its own accord; with this flag it fills itself
  // with the palette's Window colour set below.
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, c.surface);
  panel->setPalette(pal);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(6);
  auto* title = plain(t.text(tx::msgDeleteConversation), panel);
  title->setObjectName(QStringLiteral("delete-conversation-title"));
  title->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(c.text.name()));
  column->addWidget(title);
  column->addSpacing(8);
  struct Option {
    const char* key;
    QString label;
    ConversationDeletionChoice choice;
    HalvixButtonVariant variant;
  };
  // The order here is the order on screen. Cancel answers with a choice of its own, so a caller
  // can tell it apart from a dialog that closed without an answer.
  const Option options[] = {
      {"delete-conversation-self", t.text(tx::msgDeleteForMe), ConversationDeletionChoice::self, HalvixButtonVariant::ghost},
      {"delete-conversation-all", t.text(tx::msgDeleteForEveryone), ConversationDeletionChoice::all,
       HalvixButtonVariant::danger},
      {"delete-conversation-cancel", t.text(tx::commonCancel), ConversationDeletionChoice::cancel, HalvixButtonVariant::ghost},
  };
  for (const Option& o : options) {
    const int value = static_cast<int>(o.choice);
    // The button outlives this call, so the lambda keeps copies of the close function and the
    // number rather than references to the parameter and the loop variable.
    auto* button = new HalvixButton(o.label, [close, value] { close(value); }, o.variant, HalvixButtonSize::md, panel);
    button->setObjectName(QString::fromLatin1(o.key));
    button->setFullWidth(true);
    column->addWidget(button);
  }
  return panel;
}

QCoro::Task<std::optional<ConversationDeletionChoice>> MessagesHomeDialogs::askConversationDeletion(QVariantMap) {
  // The coroutine keeps its own guarded pointer, which turns null if the widget is destroyed. No
  // member is read after the wait, so the answer does not depend on this object still being there.
  const QPointer<QWidget> context = m_context;
  if (!context) co_return std::nullopt;
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("delete-conversation");
  request.build = [context](const HalvixOverlayPresenter::Close& close) { return buildDeletionPanel(context, close); };
  const QVariant answer = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // An invalid variant means that the dialog closed without any button sending a value.
  if (!answer.isValid()) co_return std::nullopt;
  // Reverses the cast made in buildDeletionPanel, so the enum's numbers need only agree within one
  // run.
  co_return static_cast<ConversationDeletionChoice>(answer.toInt());
}

QWidget* MessagesHomeDialogs::buildPlusMenu(QWidget* context, const std::function<void(const QVariant&)>& close) {
  const AppLocalizations& t = AppLocalizationScope::instance().current(context);
  const HalvixColors c = hv(context);
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("messages-plus-menu"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  struct Entry {
    const char* key;
    MessagesGlyph glyph;
    bool adds;
    QString title;
    QString subtitle;
    MessagesPlusEntry entry;
  };
  // Both group entries share a glyph; the flag after it adds the small plus to those that create
  // something, which leaves browsing without one.
  const Entry entries[] = {
      {"plus-new-conversation", MessagesGlyph::person, true, t.text(tx::msgNewConversation), QString(),
       MessagesPlusEntry::newConversation},
      {"plus-new-group", MessagesGlyph::group, true, t.text(tx::msgCreateGroupTitle), t.text(tx::msgNewGroupSubtitle),
       MessagesPlusEntry::newGroup},
      {"plus-browse-groups", MessagesGlyph::group, false, t.text(tx::msgGroupsTitle), t.text(tx::msgGroupsSubtitle),
       MessagesPlusEntry::browseGroups},
  };
  // The ratio is taken from the context because the list has only just been made and has no place
  // on a screen yet.
  const qreal dpr = context ? context->devicePixelRatioF() : 1.0;
  for (const Entry& e : entries) {
    const int value = static_cast<int>(e.entry);
    column->addWidget(plusEntry(QString::fromLatin1(e.key), plusEntryIcon(e.glyph, e.adds, c.text, dpr), e.title,
                                e.subtitle, c, [close, value] { close(value); }, list));
  }
  return list;
}

QCoro::Task<std::optional<MessagesPlusEntry>> MessagesHomeDialogs::choosePlusEntry() {
  const QPointer<QWidget> context = m_context;
  if (!context) co_return std::nullopt;
  auto build = [context](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return buildPlusMenu(context, close);
  };
  const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(context, build, QString());
  // Two layers can be empty: the sheet may return no value, or a value that holds an invalid
  // variant. Both count as no choice, and the first must be tested before the second is read.
  if (!picked || !picked->isValid()) co_return std::nullopt;
  co_return static_cast<MessagesPlusEntry>(picked->toInt());
}
