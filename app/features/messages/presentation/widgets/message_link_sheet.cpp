/*
 * Decides what happens when a link is tapped or held and builds the bottom sheet that asks the
 * reader. openLink sorts by kind: it copies a mention, sends a suspicious web link through show,
 * and hands the rest to launch. show builds its sheet with buildContent, waits for the choice and
 * then copies, launches or goes back to openLink for a mention. Link and text are passed by value
 * into the coroutines, because they are still needed after the sheet has closed.
 */
#include "features/messages/presentation/widgets/message_link_sheet.h"

#include "features/messages/presentation/widgets/message_sheet_panel.h"
#include "features/messages/presentation/widgets/message_text_glyphs.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/msg.h"
#include "platform/url_launcher.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>

#include <cmath>
#include <exception>
#include <optional>
#include <utility>

namespace {

// The clipboard is filled before the notice appears. A copied mention and a copied link share the
// same notice.
void copyAndTell(QWidget* context, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  MessageService::show(AppLocalizations::of(context).text(tx::msgTextLinkCopied));
}

// The switch has no default, so a compiler that checks enum switches can point here when a kind is
// added. A web link leaves the switch and takes the glyph of the final return.
MessageTextGlyph actionGlyph(MessageLinkKind kind) {
  switch (kind) {
    case MessageLinkKind::email:
      return MessageTextGlyph::envelope;
    case MessageLinkKind::mention:
      return MessageTextGlyph::person;
    case MessageLinkKind::phone:
      return MessageTextGlyph::phone;
    case MessageLinkKind::url:
      break;
  }
  return MessageTextGlyph::openExternal;
}

QToolButton* sheetRow(QWidget* parent, const char* key, const QString& label, MessageTextGlyph glyph,
                      const HalvixColors& c, qreal dpr) {
  // The icon is 22 wide with no inset and a gap of 16, so in a left-to-right row the label starts
  // at 0 + 22 + 16 = 38.
  auto* row = new MessageSheetRow(label, messageTextGlyphPixmap(glyph, 22, c.text, dpr), c.text, 48, 0, 16,
                                  HalvixPaint::font(HalvixFonts::inter(), 500, 15), parent);
  row->setObjectName(QString::fromLatin1(key));
  return row;
}

}  // namespace

// Pairs with actionGlyph: both switch over the same kinds, so a new kind needs a case in each to
// keep label and icon in step.
QString MessageLinkSheet::actionLabel(const AppLocalizations& t, const MessageLink& link) {
  switch (link.kind) {
    case MessageLinkKind::email:
      return t.text(tx::msgTextSendEmail);
    case MessageLinkKind::mention:
      return t.text(tx::msgTextOpenProfile);
    case MessageLinkKind::phone:
      return t.text(tx::msgTextCallNumber);
    case MessageLinkKind::url:
      break;
  }
  return t.text(tx::msgTextOpenLink);
}

void MessageLinkSheet::launch(QWidget* context, const MessageLink& link) {
  // Strict mode makes QUrl reject a malformed address instead of repairing it, so the launcher
  // gets the target as the message gave it or not at all.
  const QUrl url(link.target, QUrl::StrictMode);
  bool opened = false;
  if (url.isValid()) {
    // An exception from the launcher counts as a plain failure. An invalid address, a false result
    // and a std::exception all end in the same notice below.
    try {
      opened = UrlLauncher::instance().openMessageLink(url);
    } catch (const std::exception&) {
      opened = false;
    }
  }
  if (!opened) MessageService::show(AppLocalizations::of(context).text(tx::msgTextLinkOpenFailed));
}

QCoro::Task<> MessageLinkSheet::openLink(QWidget* context, MessageLink link, QString shown) {
  // The kind is checked before the suspicious flag, so a mention is copied whatever that flag
  // says, and it is the link's target that is copied, not the shown text.
  if (link.kind == MessageLinkKind::mention) {
    copyAndTell(context, link.target);
    co_return;
  }
  // Only web links are held back here; the flag on an e-mail or phone link does not bring up the
  // sheet.
  if (link.kind == MessageLinkKind::url && link.suspicious) {
    co_await show(context, std::move(link), std::move(shown));
    co_return;
  }
  launch(context, link);
}

QCoro::Task<> MessageLinkSheet::show(QWidget* context, MessageLink link, QString shown) {
  // The widget can be destroyed while the sheet is open, so a guarded pointer is taken before the
  // coroutine suspends and checked when it resumes.
  QPointer<QWidget> guard(context);
  // The builder captures link and text by copy, so it does not depend on when the presenter calls
  // it.
  HalvixBottomSheet::ContentBuilder build = [context, link, shown](const HalvixOverlayPresenter::Close& close) {
    return buildContent(context, link, shown, close);
  };
  auto sheet = HalvixBottomSheet::show<QVariant>(context, std::move(build), QString());
  const std::optional<QVariant> chosen = co_await std::move(sheet);
  // Without a choice there is nothing to do, and without the widget there is no context left for
  // the notices or the launcher.
  if (!chosen || !guard) co_return;
  if (chosen->toInt() == int(Choice::copy)) {
    // Copies the text as it stands in the message, not the target.
    copyAndTell(context, shown);
  } else if (link.kind == MessageLinkKind::mention) {
    // Going back to openLink is limited to mentions, which it copies at once. A suspicious web
    // link sent that way would bring up this sheet again without end.
    auto open = openLink(context, link, shown);
    co_await std::move(open);
  } else {
    // The reader has seen where it goes: a disguised link opens from here.
    launch(context, link);
  }
}

QWidget* MessageLinkSheet::buildContent(QWidget* context, const MessageLink& link, const QString& shown,
                                        const std::function<void(const QVariant&)>& close) {
  const AppLocalizations& t = AppLocalizations::of(context);
  const HalvixColors c = hv(context);
  const qreal dpr = context ? context->devicePixelRatioF() : 1.0;
  auto* content = new MessageSheetPanel(close);
  content->setObjectName(QStringLiteral("message-link-sheet"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);

  auto* header = new QWidget(content);
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 8);
  headerColumn->setSpacing(6);
  auto* title = new HalvixTextLabel(header);
  title->setObjectName(QStringLiteral("link-sheet-text"));
  title->setWordWrap(true);
  const QFont titleFont = HalvixPaint::font(HalvixFonts::inter(), 600, 13);
  HalvixPaint::styleLabel(title, titleFont, c.text);
  title->setText(shown);
  // At most three lines; a longer address is cut at the bottom.
  title->setMaximumHeight(int(std::ceil(QFontMetricsF(titleFont).lineSpacing() * 3)) + 2);
  headerColumn->addWidget(title);
  // Only a web link has a host to show; an e-mail, phone or mention sheet goes from the title
  // straight to the divider.
  const QString host = link.kind == MessageLinkKind::url ? link.host() : QString();
  if (!host.isEmpty()) {
    auto* where = new QWidget(header);
    where->setObjectName(link.suspicious ? QStringLiteral("link-sheet-warning") : QStringLiteral("link-sheet-host"));
    auto* line = new QHBoxLayout(where);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // One ink serves both icon and text, so the whole line turns to the warning colour for a
    // suspicious link. The title keeps the shown text, which lets the reader compare it with the
    // real host.
    const QColor ink = link.suspicious ? c.warning : c.textMuted;
    auto* icon = new QLabel(where);
    icon->setPixmap(messageTextGlyphPixmap(link.suspicious ? MessageTextGlyph::warning : MessageTextGlyph::globe, 14,
                                           ink, dpr));
    const QFont whereFont = HalvixPaint::font(HalvixFonts::inter(), 400, 12);
    icon->setFixedSize(14, 14);
    auto* text = new HalvixTextLabel(where);
    text->setObjectName(QStringLiteral("link-sheet-where"));
    text->setWordWrap(true);
    HalvixPaint::styleLabel(text, whereFont, ink);
    text->setText(link.suspicious ? t.text(tx::msgTextSuspiciousLink, host) : t.text(tx::msgTextLinkOpensHost, host));
    line->addWidget(icon, 0, Qt::AlignVCenter);
    line->addWidget(text, 1);
    headerColumn->addWidget(where);
  }
  column->addWidget(header);

  auto* divider = new QFrame(content);
  divider->setFixedHeight(1);
  // A plain widget paints its palette's window colour only when it fills its own background, so
  // the one-pixel line needs both this flag and the palette below.
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, c.border);
  divider->setPalette(dividerPalette);
  column->addWidget(divider);

  auto* open = sheetRow(content, "link-sheet-open", actionLabel(t, link), actionGlyph(link.kind), c, dpr);
  // The handler holds its own copy of close, since the reference passed in may be gone by the time
  // of the click. The choice travels as an int, which show compares with Choice::copy.
  QObject::connect(open, &QToolButton::clicked, open, [close] { close(QVariant(int(Choice::open))); });
  column->addWidget(open);
  auto* copy = sheetRow(content, "link-sheet-copy", t.text(tx::msgTextCopyLink), MessageTextGlyph::copy, c, dpr);
  QObject::connect(copy, &QToolButton::clicked, copy, [close] { close(QVariant(int(Choice::copy))); });
  column->addWidget(copy);
  return content;
}
