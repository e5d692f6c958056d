/*
 * Builds a scrolling page of release notes inside the dashboard scaffold. The constructor sets up
 * the frame, scroll area and list layout once; render() then empties that layout and fills it
 * again from updates(), which turns a fixed set of entries into finished text for one language.
 * Since the cards hold finished strings and colours, a theme or language change goes through the
 * same full rebuild.
 */
#include "features/misc/presentation/screens/whats_new_screen.h"

#include "core/config/app_env.h"
#include "core/i18n/message_format.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/keys/core.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kWhatsNewRoute = QStringLiteral("/dashboard/whats-new");

// Plain text format makes Qt show the string literally, so a character such as "<" in a
// translation is not read as markup.
QLabel* whatsNewLabel(const QString& text, const char* name) {
  auto* l = new QLabel(text);
  l->setObjectName(QLatin1String(name));
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}

// The web dashboard's address as a reader types it: its host. A bare
// network address (a local or test setup) is no address to tell a reader.
std::optional<QString> whatsNewWebAddress() {
  const QUrl url(AppEnv::webBaseUrl());
  // An address written without a scheme gives QUrl no host, so the configured text itself is
  // tested and shown.
  const QString host = url.host().isEmpty() ? AppEnv::webBaseUrl() : url.host();
  // Refuses a host made only of digits and dots, and anything holding a colon, which covers IPv6
  // hosts and scheme-less text that carries a port.
  static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$|:"));
  if (host.isEmpty() || numeric.match(host).hasMatch()) return std::nullopt;
  return host;
}

// A month of the record as the reader's calendar names it.
QString whatsNewMonth(int year, int month) { return ClockText::monthYear(QDate(year, month, 1)); }

}  // namespace

void WhatsNewScreen::registerRoute() {
  // The builder returns a new screen without a parent, so whoever calls it has to take ownership.
  AppRoutes::setScreenBuilder(QStringLiteral("WhatsNewScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new WhatsNewScreen; });
}

QList<WhatsNewScreen::Update> WhatsNewScreen::updates(const AppLocalizations& t) {
  // Without an address the web entry falls back to the wording that takes no argument, so a reader
  // never sees an empty gap in the sentence.
  const std::optional<QString> web = whatsNewWebAddress();
  // The watch rings beside a phone; this computer never rings on one, so that
  // note is left out here.
  return {
      {whatsNewMonth(2026, 8), t.text(tx::coreWhatsNewCallEndReasonTitle), t.text(tx::coreWhatsNewCallEndReasonBody)},
      {whatsNewMonth(2026, 7), t.text(tx::coreWhatsNewWebTitle),
       web ? t.text(tx::coreWhatsNewWebBodyAt, MessageFormat::leftToRight(*web)) : t.text(tx::coreWhatsNewWebBodyInBrowser)},
      {whatsNewMonth(2026, 6), t.text(tx::coreWhatsNewThemedTitle), t.text(tx::coreWhatsNewThemedBody)},
      {whatsNewMonth(2026, 6), t.text(tx::coreWhatsNewUnifiedTitle), t.text(tx::coreWhatsNewUnifiedBody)},
      {whatsNewMonth(2026, 5), t.text(tx::coreWhatsNewWalletTitle), t.text(tx::coreWhatsNewWalletBody)},
  };
}

WhatsNewScreen::WhatsNewScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("whats-new-screen"));
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("whats-new-list"));
  body->setAutoFillBackground(false);
  m_list = new QVBoxLayout(body);
  m_list->setContentsMargins(16, 16, 16, 16);
  m_list->setSpacing(12);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(body);

  DashboardScaffoldOptions options;
  options.titleText = tx::coreNavWhatsNew;
  options.currentRoute = kWhatsNewRoute;
  options.body = scroll;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Hooked up last because render() uses both m_scaffold and m_list, which must be set by then.
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
}

void WhatsNewScreen::render() {
  // takeAt() hands over only the layout item; the card would stay a visible child of the list, so
  // it is deleted too, taking its labels and inner layouts along. The trailing stretch has no
  // widget, and deleting null does nothing.
  while (QLayoutItem* item = m_list->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  m_scaffold->setTitle(t.text(tx::coreNavWhatsNew));
  const HalvixColors c = hv(this);
  const QList<Update> entries = updates(t);
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const Update& u = entries[i];
    auto* box = new QFrame;
    // The index makes each name unique, and the style rule below selects by it. QLabel derives
    // from QFrame, so a rule for plain QFrame would also draw a border round the labels inside the
    // card.
    box->setObjectName(QStringLiteral("whats-new-entry-%1").arg(i));
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                           .arg(box->objectName(), c.surfaceAlt.name(QColor::HexArgb), c.border.name(QColor::HexArgb))
                           .arg(int(c.s().cardRadius)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* sparkle = new QLabel;
    sparkle->setObjectName(QStringLiteral("whats-new-sparkle"));
    sparkle->setPixmap(NavGlyphs::pixmap(QStringLiteral("sparkle"), 18, c.primary, devicePixelRatioF()));
    head->addWidget(sparkle, 0, Qt::AlignTop);
    auto* title = whatsNewLabel(u.title, "whats-new-title");
    HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 700, 16), c.text);
    // The title takes the spare width and wraps, while the date keeps to one line at its own
    // width.
    head->addWidget(title, 1);
    auto* date = whatsNewLabel(u.date, "whats-new-date");
    date->setWordWrap(false);
    HalvixPaint::styleLabel(date, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
    head->addWidget(date, 0, Qt::AlignTop);
    column->addLayout(head);
    auto* text = whatsNewLabel(u.body, "whats-new-body");
    HalvixPaint::styleLabel(text, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
    column->addWidget(text);
    m_list->addWidget(box);
  }
  // Takes up the height left below the last card, so a short list stays at the top instead of
  // spreading out.
  m_list->addStretch(1);
}
