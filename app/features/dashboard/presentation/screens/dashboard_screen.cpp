/*
 * Builds the dashboard home page and keeps it in step with a DashboardScreenState. The page
 * skeleton is made once; after that the state's signals drive two paths. A general change, a
 * language change or a theme change goes through rebuild(), which picks the spinner or the page
 * and remakes the top cards, while device messages are gathered and flushed through a lighter path
 * that mostly sets new texts. The AI and charts cards belong to a user and are replaced when the
 * user changes. Several hosts are sized by hand-sent geometry updates, so code that changes their
 * content must end with one.
 */
#include "features/dashboard/presentation/screens/dashboard_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/di/page_sections.h"
#include "core/i18n/app_localization_scope.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/shared/navigation/nav_registry.h"
#include "core/shared/navigation/while_shown.h"
#include "core/shared/services/network_image.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/dashboard/dashboard_process_state.h"
#include "features/dashboard/presentation/controller/dashboard_screen_state.h"
#include "features/dashboard/presentation/widgets/dashboard_layout.h"
#include "features/dashboard/presentation/widgets/dashboard_tiles.h"
#include "features/dashboard/presentation/widgets/hv_dashboard_ai_chat.h"
#include "features/dashboard/presentation/widgets/hv_dashboard_charts.h"
#include "l10n/keys/dashboard.h"
#include "l10n/keys/nav.h"

#include <QFontMetrics>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// Returns a reference into process-wide state, so the setter below can assign through it and every
// screen reads the same builder. An empty builder means the built-in card is used.
DashboardScreen::UserCardBuilder& aiBoxBuilder() { return DashboardProcessState::instance().aiBoxBuilder.get(); }

DashboardScreen::UserCardBuilder& chartsBuilder() { return DashboardProcessState::instance().chartsBuilder.get(); }

const AppLocalizations& screenTexts() { return HalvixTexts::current(); }

// Starts at the layout's start edge, also for a Latin name in a right-to-left page.
QLabel* plainLabel(const QString& text, int px, QFont::Weight weight, const QColor& color, QWidget* parent = nullptr) {
  auto* label = new HalvixTextLabel(text, parent);
  QFont f = HalvixContext::textTheme().bodyMedium.font();
  // The pixel size goes through the text scale before it reaches the label, so px is a design size
  // and not the final one.
  HalvixTextScale::apply(f, px);
  f.setWeight(weight);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  return label;
}

// A label that cuts its one line with an ellipsis instead of growing.
class DashboardElidedLabel : public QLabel {
public:
  using QLabel::QLabel;
  // The uncut text is kept apart because text() holds the shortened version after a resize. Use
  // this method and not setText(), or the next resize brings the old text back. The tooltip
  // carries the uncut text.
  void setFullText(const QString& text) {
    m_full = text;
    setToolTip(text);
    elide();
  }
  // A zero minimum width lets the layout squeeze the label below its text; the plain QLabel hint
  // would hold the row open and nothing would ever be cut.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    elide();
  }

private:
  void elide() { setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideRight, std::max(0, width()))); }
  QString m_full;
};

// The content of one stat card, built afresh on each refresh and compared with the one on show to
// decide whether the widgets can stay.
struct StatCard {
  QString asset;
  QString label;
  QString value;
  QString suffix;
  QString delta;
  // Three states: unset gives no pill, true a pill in the success colour, false one in the offline
  // colour. When set, it takes the badge place and delta is not drawn.
  std::optional<bool> pillOnline;
  QString pillText;
  // Object name of the card; its value label gets the same name with "-value" added. It also
  // serves as identity in sameParts().
  QString name;
  // Whether a card for `other` has the same parts in the same colours.
  bool sameParts(const StatCard& other) const {
    // Texts are compared just for being empty or not, since that decides which labels exist. A
    // suffix going from " On" to nothing makes the parts differ, while a value going from "3 / 8"
    // to "4 / 8" does not.
    return asset == other.asset && name == other.name && suffix.isEmpty() == other.suffix.isEmpty() &&
           pillOnline == other.pillOnline && delta.isEmpty() == other.delta.isEmpty();
  }
};

// The four stat cards: 4 a row from 720 px, else 2.
class StatCardsRow : public QWidget {
public:
  explicit StatCardsRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard-stats"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and the row would not grow when
    // it wraps from one line of cards to two.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Remakes the cards, or with `remake` false and the same parts as shown,
  // only sets their new texts.
  void setCards(const QList<StatCard>& cards, bool remake) {
    if (!remake && sameParts(cards)) {
      for (qsizetype i = 0; i < cards.size(); ++i) setTexts(i, cards.at(i));
      return;
    }
    // The text pointers refer to labels inside the cards, so both lists are emptied together; a
    // leftover entry in m_texts would dangle.
    qDeleteAll(m_cards);
    m_cards.clear();
    m_texts.clear();
    m_shown = cards;
    const HalvixColors c = hv(this);
    for (const StatCard& card : cards) {
      CardTexts texts;
      auto* body = new QWidget;
      auto* col = new QVBoxLayout(body);
      col->setContentsMargins(0, 0, 0, 0);
      col->setSpacing(6);
      auto* top = new QHBoxLayout;
      top->setSpacing(6);
      auto* iconBox = new HvSurface(new HalvixIcon(card.asset, 18, c.primary));
      iconBox->setPadding(QMargins(8, 8, 8, 8));
      iconBox->setFixedSize(34, 34);
      top->addWidget(iconBox);
      top->addStretch(1);
      // The badge colour is fixed here and not touched by setTexts(). That is why a changed
      // pillOnline has to count as a different part and lead to a remake.
      if (card.pillOnline) {
        const QColor color = *card.pillOnline ? c.success : c.offline;
        texts.badge = plainLabel(badgeText(card), 11, QFont::Bold, color);
        top->addWidget(texts.badge);
      } else if (!card.delta.isEmpty()) {
        texts.badge = plainLabel(badgeText(card), 11, QFont::Bold, c.success);
        top->addWidget(texts.badge);
      }
      col->addLayout(top);
      auto* valueRow = new QHBoxLayout;
      valueRow->setSpacing(2);
      auto* value = plainLabel(card.value, 24, QFont::ExtraBold, c.text);
      value->setObjectName(card.name + QStringLiteral("-value"));
      valueRow->addWidget(value, 0, Qt::AlignBaseline);
      texts.value = value;
      if (!card.suffix.isEmpty()) {
        texts.suffix = plainLabel(card.suffix, 13, QFont::Normal, c.textMuted);
        valueRow->addWidget(texts.suffix, 0, Qt::AlignBaseline);
      }
      valueRow->addStretch(1);
      col->addLayout(valueRow);
      auto* label = new DashboardElidedLabel;
      label->setTextFormat(Qt::PlainText);
      QFont f = HalvixContext::textTheme().bodySmall.font();
      HalvixTextScale::apply(f, 12);
      label->setFont(f);
      QPalette p = label->palette();
      p.setColor(QPalette::WindowText, c.textMuted);
      label->setPalette(p);
      label->setFullText(card.label);
      texts.label = label;
      col->addWidget(label);
      auto* surface = new HvSurface(body, this);
      surface->setObjectName(card.name);
      surface->setPadding(QMargins(14, 14, 14, 14));
      // A child added to a parent that is already visible stays hidden until it is shown, and
      // cards are often remade while the page is on screen.
      surface->show();
      m_cards.append(surface);
      m_texts.append(texts);
    }
    // There is no layout on this row: place() sets the card rectangles, and updateGeometry() tells
    // the parent that the hint may have changed.
    place();
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int perRow = DashboardLayout::statCardsPerRow(width);
    // Division rounded up. Four cards at 4 a row give (4 + 3) / 4 = 1 line, at 2 a row (4 + 1) / 2
    // = 2 lines, hence two card heights plus one 12 px gap. With no cards the result is 0, and the
    // max() keeps the gap from going negative.
    const int rows = (static_cast<int>(m_cards.size()) + perRow - 1) / perRow;
    return rows * cardHeight() + std::max(0, rows - 1) * 12;
  }
  // Height depends on width, so the hint is worked out for the present width; 600 stands in while
  // the width is zero.
  QSize sizeHint() const override { return {600, heightForWidth(width() > 0 ? width() : 600)}; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
    // The entrance wrapper sizes itself by this row's hint, which depends on the width.
    if (parentWidget() && heightForWidth(width()) != height()) parentWidget()->updateGeometry();
  }

private:
  // The tallest card sets the height for the whole row, which keeps the cards level even when one
  // has a taller badge or value.
  int cardHeight() const {
    int h = 0;
    for (QWidget* card : m_cards) h = std::max(h, card->sizeHint().height());
    return h;
  }
  void place() {
    const int perRow = DashboardLayout::statCardsPerRow(width());
    const double w = DashboardLayout::statCardWidth(width());
    const int h = cardHeight();
    for (int i = 0; i < m_cards.size(); ++i) {
      // The start is rounded from the exact position rather than summed from rounded widths, so
      // errors do not add up. With w = 241.5 the second card starts at 253.5, rounded to 254, and
      // is 241 wide; the third starts at 507, leaving a 12 px gap.
      const QRect box(static_cast<int>(std::lround((i % perRow) * (w + 12))), (i / perRow) * (h + 12),
                      static_cast<int>(std::floor(w)), h);
      // Boxes are computed left to right and mirrored here, so in a right-to-left page the first
      // card sits at the right edge.
      m_cards.at(i)->setGeometry(QStyle::visualRect(layoutDirection(), rect(), box));
    }
  }
  // Borrowed pointers to the labels of one card, which the card's widgets own. suffix and badge
  // stay null when the card was made without them.
  struct CardTexts {
    QLabel* value = nullptr;
    QLabel* suffix = nullptr;
    QLabel* badge = nullptr;
    DashboardElidedLabel* label = nullptr;
  };
  // Used both when a card is made and when its texts are refreshed, so the two paths cannot format
  // the badge differently.
  static QString badgeText(const StatCard& card) {
    return card.pillOnline ? QStringLiteral("● ") + card.pillText : card.delta;
  }
  bool sameParts(const QList<StatCard>& cards) const {
    // Must come before the loop, which indexes m_shown by position. It also makes the first call
    // build the cards, as m_shown is still empty then.
    if (cards.size() != m_shown.size()) return false;
    for (qsizetype i = 0; i < cards.size(); ++i)
      if (!cards.at(i).sameParts(m_shown.at(i))) return false;
    return true;
  }
  // The new texts of a card with the same parts; a label whose text is the
  // same is left alone (and so not repainted).
  void setTexts(qsizetype index, const StatCard& card) {
    const CardTexts& texts = m_texts.at(index);
    auto set = [](QLabel* label, const QString& text) {
      // The null test covers cards that have no suffix or badge.
      if (label && label->text() != text) label->setText(text);
    };
    set(texts.value, card.value);
    set(texts.suffix, card.suffix);
    set(texts.badge, badgeText(card));
    // Compared with the stored card and not with the label's text(), which may be the cut version
    // and would then differ on each refresh.
    if (card.label != m_shown.at(index).label) texts.label->setFullText(card.label);
    // Stored last, because the line above still needs the previous label.
    m_shown[index] = card;
  }
  QList<QWidget*> m_cards;
  QList<CardTexts> m_texts;
  // Runs parallel to m_cards and m_texts: index i means the same card in all three.
  QList<StatCard> m_shown;
};

// An entrance wrapper that keeps the height of what it holds: the list
// scrolls instead of squeezing it.
QWidget* revealed(QWidget* child, int index) {
  auto* reveal = HvReveal::staggered(child, index);
  reveal->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return reveal;
}

void clearLayout(QWidget* host) {
  if (!host->layout()) return;
  // takeAt() removes the item from the layout first, then the widget and the item are deleted,
  // until it returns null on an empty layout. Deletion is immediate, so a raw pointer to a removed
  // widget is invalid from here on. Widgets inside a nested layout are not reached; the hosts
  // cleared here hold one widget directly.
  while (QLayoutItem* item = host->layout()->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    delete item;
  }
}

}  // namespace

// Read the next time a screen creates its user cards. A screen already open keeps its present card
// until its user changes.
void DashboardScreen::setAiBoxBuilder(UserCardBuilder builder) { aiBoxBuilder() = std::move(builder); }
void DashboardScreen::setChartsBuilder(UserCardBuilder builder) { chartsBuilder() = std::move(builder); }

void DashboardScreen::registerAsHomeTab() {
  // The tab passes no state, so each screen made this way creates and starts its own.
  DashboardShell::setTabBuilder(QStringLiteral("/dashboard"), [](DashboardShell& shell) -> QWidget* {
    return new DashboardScreen(nullptr, &shell);
  });
}

// Order matters: the state must exist before buildPage(), which hands it to the tile grid, and the
// page must exist before any handler or first fill touches its widgets.
DashboardScreen::DashboardScreen(DashboardScreenState* state, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dashboard-screen"));
  if (state) {
    m_state = state;
  } else {
    m_state = new DashboardScreenState(this);
    // Decides whether the constructor calls start(). A state passed in is not started here.
    m_ownsState = true;
  }
  m_stack = new QStackedLayout(this);
  m_spinnerPage = new QWidget(this);
  m_spinnerPage->setObjectName(QStringLiteral("dashboard-loading"));
  auto* spinLayout = new QVBoxLayout(m_spinnerPage);
  spinLayout->addWidget(new HalvixSpinner(28), 0, Qt::AlignCenter);
  m_stack->addWidget(m_spinnerPage);
  buildPage();

  connect(m_state, &DashboardScreenState::changed, this, [this] { rebuild(); });
  connect(m_state, &DashboardScreenState::deviceChanged, this, [this](const QString& id) { onDeviceChanged(id); });
  connect(m_state, &DashboardScreenState::userChanged, this, [this](const QString& id) { recreateUserCards(id); });
  connect(&HalvixTexts::instance(), &HalvixTexts::changed, this, [this] {
    // The labels that outlive a rebuild get their texts first; rebuild() then remakes the
    // greeting, banner and stat cards in the new language.
    retranslate();
    rebuild();
  });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  retranslate();
  // Called once by hand to fill the AI and charts slots for the current user; later changes arrive
  // through userChanged.
  recreateUserCards(m_state->userId());
  rebuild();
  // Started after the signals are connected and the page is filled, so nothing the state emits
  // while starting is missed.
  if (m_ownsState) m_state->start();
  WhileShown::attach(this, [this](bool shown) { m_state->setShown(shown); });
}

DashboardScreen::~DashboardScreen() {
  // Runs for a state that was passed in as well as for one made here, so an owner should not
  // expect it to go on working after the screen is gone.
  if (m_state) m_state->dispose();
}

bool DashboardScreen::showsSpinnerPage() const { return m_stack->currentWidget() == m_spinnerPage; }

// Creates the lasting skeleton in the order the page shows it. Hosts such as the banner, greeting
// and stats start out empty and are filled by refreshTop(); the grid, empty text and error view
// are switched by visibility in rebuild().
void DashboardScreen::buildPage() {
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("dashboard-list"));
  // The content follows the viewport's width, which the stat row and wrapped texts need to work
  // out their heights; with the horizontal bar off, nothing can be scrolled sideways.
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_content = new QWidget;
  m_content->setObjectName(QStringLiteral("dashboard-content"));
  m_content->setAutoFillBackground(false);
  auto* list = new QVBoxLayout(m_content);
  list->setContentsMargins(12, 12, 12, 12);
  list->setSpacing(0);

  m_bannerHost = new QWidget;
  new QVBoxLayout(m_bannerHost);
  m_bannerHost->layout()->setContentsMargins(0, 0, 0, 0);
  list->addWidget(m_bannerHost);

  m_greetingHost = new QWidget;
  new QVBoxLayout(m_greetingHost);
  m_greetingHost->layout()->setContentsMargins(0, 0, 0, 0);
  // The number is the place in the staggered entrance; greeting, stats, AI card and groups row
  // take 0 to 3.
  list->addWidget(revealed(m_greetingHost, 0));
  list->addSpacing(12);

  m_statsHost = new StatCardsRow(nullptr);
  list->addWidget(revealed(m_statsHost, 1));
  list->addSpacing(12);

  m_aiHost = new QWidget;
  m_aiHost->setObjectName(QStringLiteral("dashboard-ai-slot"));
  new QVBoxLayout(m_aiHost);
  m_aiHost->layout()->setContentsMargins(0, 0, 0, 0);
  list->addWidget(revealed(m_aiHost, 2));
  list->addSpacing(12);

  list->addWidget(revealed(buildGroupsRow(), 3));
  list->addSpacing(12);

  m_chartsHost = new QWidget;
  m_chartsHost->setObjectName(QStringLiteral("dashboard-charts-slot"));
  // This slot has no entrance wrapper, so it sets the fixed vertical policy itself to avoid being
  // squeezed.
  m_chartsHost->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  new QVBoxLayout(m_chartsHost);
  // The 12 px gap lies inside the host instead of being list spacing, so it disappears together
  // with the charts when they are hidden.
  m_chartsHost->layout()->setContentsMargins(0, 0, 0, 12);
  list->addWidget(m_chartsHost);

  m_grid = new DashboardTileGrid(*m_state);
  list->addWidget(m_grid);

  m_empty = plainLabel(QString(), 16, QFont::Normal, hv(this).textMuted);
  m_empty->setObjectName(QStringLiteral("dashboard-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setWordWrap(true);
  m_empty->setContentsMargins(0, 24, 0, 24);
  list->addWidget(m_empty);

  m_errorView = new QWidget;
  m_errorView->setObjectName(QStringLiteral("dashboard-error"));
  auto* errorCol = new QVBoxLayout(m_errorView);
  errorCol->setContentsMargins(0, 24, 0, 24);
  errorCol->setSpacing(12);
  errorCol->addWidget(new HalvixIcon(QStringLiteral("assets/icons/cloud-off.svg"), 40, hv(this).textMuted), 0,
                      Qt::AlignHCenter);
  m_errorText = plainLabel(QString(), 16, QFont::Normal, hv(this).textMuted);
  m_errorText->setObjectName(QStringLiteral("dashboard-error-text"));
  m_errorText->setAlignment(Qt::AlignCenter);
  m_errorText->setWordWrap(true);
  errorCol->addWidget(m_errorText);
  m_retry = new HalvixButton(screenTexts().text(tx::dashboardTryAgain), [this] { m_state->retry(); });
  m_retry->setObjectName(QStringLiteral("dashboard-try-again"));
  errorCol->addWidget(m_retry, 0, Qt::AlignHCenter);
  list->addWidget(m_errorView);
  // Takes up spare height at the bottom, so a short page keeps its content at the top.
  list->addStretch(1);
  m_scroll->setWidget(m_content);

  DashboardScaffoldOptions options;
  m_title = plainLabel(screenTexts().text(tx::navDashboard), 18, QFont::Bold, hv(this).text);
  m_title->setObjectName(QStringLiteral("dashboard-title"));
  options.titleWidget = m_title;
  options.currentRoute = QStringLiteral("/dashboard");
  options.body = m_scroll;
  options.hideBack = true;
  if (QWidget* location = PageSections::make(PageSections::dashboardLocationIndicator)) options.actions = {location};
  // The refresh callback is held by the scaffold, so it keeps a guarded pointer and does nothing
  // once the state has been destroyed.
  QPointer<DashboardScreenState> state(m_state);
  options.onRefresh = [state] {
    if (state) fireAndForget(state->load(), QStringLiteral("dashboard.refresh"));
  };
  auto* scaffold = new DashboardScaffold(std::move(options));
  scaffold->setObjectName(QStringLiteral("dashboard-page"));
  m_page = scaffold;
  m_stack->addWidget(m_page);
}

QWidget* DashboardScreen::buildGroupsRow() {
  const HalvixColors c = hv(this);
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  h->addWidget(new HalvixIcon(QStringLiteral("assets/icons/folder.svg"), 20, c.primary));
  m_groupsTitle = plainLabel(screenTexts().text(tx::dashboardDeviceGroups), 14, QFont::DemiBold, c.text);
  m_groupsTitle->setObjectName(QStringLiteral("dashboard-groups-title"));
  h->addWidget(m_groupsTitle, 1);
  // Left empty here because its arrow depends on the text direction; refreshTop() sets the text.
  m_groupsManage = plainLabel(QString(), 13, QFont::DemiBold, c.primary);
  m_groupsManage->setObjectName(QStringLiteral("dashboard-groups-manage"));
  h->addWidget(m_groupsManage);
  auto* surface = new HvSurface(row);
  surface->setObjectName(QStringLiteral("dashboard-groups"));
  surface->setPadding(QMargins(14, 12, 14, 12));
  surface->setOnTap([this] { m_state->openRoute(QStringLiteral("/dashboard/device-groups")); });
  return surface;
}

QWidget* DashboardScreen::buildBanner() {
  const std::optional<ConnMode> mode = m_state->connMode();
  // An unknown mode is treated like online: no banner. The caller must accept null. Of the other
  // modes, localOnly gets the amber banner and the rest share the grey offline one.
  if (!mode || *mode == ConnMode::online) return nullptr;
  const bool local = *mode == ConnMode::localOnly;
  const QColor color = local ? QColor(0xFF, 0xA0, 0x00) : QColor(0x75, 0x75, 0x75);
  auto* label = plainLabel((local ? QStringLiteral("⌔  ") : QStringLiteral("☁  ")) +
                               (local ? screenTexts().text(tx::dashboardLocalModeBanner) : screenTexts().text(tx::dashboardOfflineBanner)),
                           13, QFont::DemiBold, hv(this).text);
  label->setWordWrap(true);
  auto* surface = new HvSurface(label);
  surface->setObjectName(QStringLiteral("dashboard-banner"));
  QColor fill = color;
  fill.setAlphaF(0.12);
  QColor border = color;
  border.setAlphaF(0.5);
  surface->setBackground(fill);
  surface->setBorderColor(border);
  surface->setPadding(QMargins(12, 10, 12, 10));
  auto* holder = new QWidget;
  auto* v = new QVBoxLayout(holder);
  // The gap below the banner belongs to the holder, so with no banner the host leaves no empty
  // strip at the top of the list.
  v->setContentsMargins(0, 0, 0, 12);
  v->addWidget(surface);
  return holder;
}

// Gathers what the greeting shows into plain values without touching widgets, so refreshTop() can
// compare them with the last set and decide between remaking the card and changing one line.
DashboardScreen::GreetingTexts DashboardScreen::greetingTexts() const {
  const AppLocalizations& t = screenTexts();
  GreetingTexts g;
  const QString stored = m_state->userName().value_or(QString()).trimmed();
  g.name = stored.isEmpty() ? t.text(tx::dashboardGreetingFallbackName) : stored;
  // Taken from the stored name alone: initials of the translated fallback name would look like
  // those of a real person. A name of blanks counts as none, since it was trimmed above.
  g.initials = stored.isEmpty() ? QString() : DashboardLayout::initials(stored);
  g.pictureUrl = m_state->pictureUrl().value_or(QString()).trimmed();
  switch (DashboardLayout::greetingFor(Clock::instance().nowUtc().toLocalTime().time().hour())) {
    case DashboardLayout::Greeting::morning:
      g.hello = t.text(tx::dashboardGoodMorning);
      break;
    case DashboardLayout::Greeting::afternoon:
      g.hello = t.text(tx::dashboardGoodAfternoon);
      break;
    case DashboardLayout::Greeting::evening:
      g.hello = t.text(tx::dashboardGoodEvening);
      break;
  }
  // Offline is tested first, so a broken live link does not show "connecting" while there is no
  // connection at all. A mode that is not yet known is not equal to offline and falls through to
  // the live check.
  g.pill = m_state->connMode() == ConnMode::offline ? GreetingTexts::Pill::none
           : m_state->liveProblem()                 ? GreetingTexts::Pill::connecting
                                                    : GreetingTexts::Pill::live;
  bool anyAlive = false;
  for (const ExtensionModel& e : m_state->extensions())
    anyAlive = anyAlive || e.isAlive || m_state->isLanReachable(e.deviceId);
  const int total = m_state->socketTotal();
  // With 3 devices and 5 of 8 sockets on, the long form gets 3, 5 and 8. If no device is
  // reachable, or there are no sockets, it falls back to the device count, as the switch states
  // could be stale.
  g.summary = total > 0 && anyAlive ? t.text(tx::dashboardDeviceSocketSummary, m_state->deviceCount(), m_state->socketsOn(), total)
                                    : t.text(tx::dashboardDeviceCount, m_state->deviceCount());
  return g;
}

// The picture replaces the initials once it has loaded; one that fails to
// load leaves them. An empty address (another account, or none) also drops
// the one on its way, so it never lands on an avatar it is not for.
void DashboardScreen::showPicture(const QString& url) {
  if (url == m_pictureUrl) {  // loaded, failed or on its way
    // A remade greeting has a fresh avatar with the same address, so the picture already loaded is
    // set again without another request. While loading or after a failure the image is null and
    // the initials stay.
    if (m_avatar && !m_picture.isNull()) m_avatar->setImage(m_picture);
    return;
  }
  m_pictureUrl = url;
  // Dropped before the new load begins, so a greeting remade in the meantime cannot pick up the
  // previous picture.
  m_picture = QImage();
  if (!url.isEmpty()) fireAndForget(loadPicture(this, url), QStringLiteral("dashboard.avatar"));
}

// Both parameters are taken by value because the coroutine outlives the call that started it; a
// reference to the caller's string could dangle after the co_await.
QCoro::Task<> DashboardScreen::loadPicture(QPointer<DashboardScreen> self, QString url) {
  const QImage image = co_await NetworkImage::load(url);
  // Both may have changed during the wait. If address A was requested and then B, the late answer
  // for A finds m_pictureUrl equal to B and is thrown away.
  if (!self || self->m_pictureUrl != url) co_return;
  self->m_picture = image;
  if (self->m_avatar && !image.isNull()) self->m_avatar->setImage(image);
}

QWidget* DashboardScreen::buildGreeting(const GreetingTexts& g) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = screenTexts();
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(14);
  auto* avatar = new HalvixAvatar(g.initials.isEmpty() ? std::nullopt : std::optional<QString>(g.initials), QImage(), 48);
  avatar->setObjectName(QStringLiteral("dashboard-avatar"));
  // Set before showPicture(), which puts an already loaded picture straight onto m_avatar.
  m_avatar = avatar;
  showPicture(g.pictureUrl);
  h->addWidget(avatar, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(4);
  auto* greeting = plainLabel(t.text(tx::dashboardGreetingHello, g.hello), 14, QFont::Normal, c.textMuted);
  greeting->setObjectName(QStringLiteral("dashboard-greeting-hello"));
  col->addWidget(greeting);
  auto* nameLabel = plainLabel(g.name, 20, QFont::ExtraBold, c.text);
  QFont nf = nameLabel->font();
  nf.setFamily(c.design == HalvixDesign::horizon ? QStringLiteral("Poppins") : QStringLiteral("Inter"));
  nameLabel->setFont(nf);
  nameLabel->setObjectName(QStringLiteral("dashboard-greeting-name"));
  col->addWidget(nameLabel);
  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(8);
  if (g.pill != GreetingTexts::Pill::none) {
    auto* pill = g.pill == GreetingTexts::Pill::connecting
                     ? new HalvixStatusPill(HalvixStatus::connecting, t.text(tx::dashboardLinkConnecting))
                     : new HalvixStatusPill(HalvixStatus::online, t.text(tx::dashboardLive));
    pill->setObjectName(QStringLiteral("dashboard-live-pill"));
    statusRow->addWidget(pill);
  }
  auto* summary = new DashboardElidedLabel;
  summary->setObjectName(QStringLiteral("dashboard-summary"));
  summary->setTextFormat(Qt::PlainText);
  QPalette sp = summary->palette();
  sp.setColor(QPalette::WindowText, c.textMuted);
  summary->setPalette(sp);
  summary->setFullText(g.summary);
  // Remembered so that a changed summary can be written into this label while the rest of the card
  // stays.
  m_summary = summary;
  statusRow->addWidget(summary, 1);
  col->addLayout(statusRow);
  h->addLayout(col, 1);
  auto* surface = new HvSurface(row);
  surface->setObjectName(QStringLiteral("dashboard-greeting"));
  return surface;
}

void DashboardScreen::refreshTop(TopRefresh how) {
  // Live messages keep what shows the same things and only set new texts.
  const bool remake = how == TopRefresh::remake || !m_topShown;
  // Shown at once: a hidden child would count as empty in the size of its wrapper.
  if (remake || m_state->connMode() != m_bannerMode) {
    // Remembered even when no banner results, so going from one mode to another is noticed once
    // and further live messages leave the host alone.
    m_bannerMode = m_state->connMode();
    clearLayout(m_bannerHost);
    if (QWidget* banner = buildBanner()) {
      m_bannerHost->layout()->addWidget(banner);
      banner->show();
    }
  }
  const GreetingTexts g = greetingTexts();
  if (remake || !m_summary || !g.sameButSummary(m_greeting)) {
    clearLayout(m_greetingHost);
    QWidget* greeting = buildGreeting(g);
    m_greetingHost->layout()->addWidget(greeting);
    greeting->show();
  } else if (g.summary != m_greeting.summary) {
    // The cast holds because buildGreeting() is what fills m_summary, with a DashboardElidedLabel.
    // Going through setFullText() keeps the tooltip and the later cuts right.
    static_cast<DashboardElidedLabel*>(m_summary.data())->setFullText(g.summary);
  }
  m_greeting = g;
  m_topShown = true;

  const AppLocalizations& t = screenTexts();
  m_groupsManage->setText(t.text(tx::dashboardManage) +
                          (QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("  ‹") : QStringLiteral("  ›")));
  const int total = m_state->socketTotal();
  const int on = m_state->socketsOn();
  // Figures take the language's own digits, as the texts around them do.
  const auto local = [&t](const QString& number) { return MessageFormat::localDigits(t.localeName(), number); };
  QList<StatCard> cards;
  cards.append({QStringLiteral("assets/icons/device.svg"), t.text(tx::dashboardStatActiveDevices),
                local(QString::number(m_state->onlineCount()) + QStringLiteral(" / ") +
                      QString::number(m_state->deviceCount())),
                {}, {}, std::nullopt, {}, QStringLiteral("dashboard-stat-devices")});
  StatCard sockets{QStringLiteral("assets/icons/power.svg"), t.text(tx::dashboardStatSocketsActive), {}, {}, {}, std::nullopt,
                   {}, QStringLiteral("dashboard-stat-sockets")};
  // With no known sockets there is nothing to count against, so the card reads "0 On" instead of
  // "0 / 0". Moving between the two forms adds or removes the suffix and so makes setCards()
  // remake the row.
  if (total == 0) {
    sockets.value = local(QString::number(on));
    sockets.suffix = QLatin1Char(' ') + t.text(tx::dashboardOn);
  } else {
    sockets.value = local(QString::number(on) + QStringLiteral(" / ") + QString::number(total));
  }
  cards.append(sockets);
  StatCard temperature{QStringLiteral("assets/icons/temperature.svg"), t.text(tx::dashboardStatAvgTemperature), {}, {}, {},
                       std::nullopt, {}, QStringLiteral("dashboard-stat-temperature")};
  if (const auto avg = m_state->averageTemperature()) {
    // The language's decimal mark and digits: 20,6 in German, ۲۰٫۶ in Persian.
    temperature.value = MessageFormat::formatDecimal(t.localeName(), *avg, true) + QStringLiteral(" °C");
    temperature.delta = t.text(tx::dashboardFeelsGood);
  } else {
    // No average is shown as a dash without the remark, so a missing reading is not mistaken for 0
    // °C.
    temperature.value = QStringLiteral("—");
  }
  cards.append(temperature);
  StatCard link{QStringLiteral("assets/icons/wifi.svg"), t.text(tx::dashboardStatRealtimeLink),
                m_state->liveProblem() ? t.text(tx::dashboardLinkConnecting) : t.text(tx::dashboardLinkOnline), {}, {}, std::nullopt,
                {}, QStringLiteral("dashboard-stat-link")};
  // The pill exists only while the link works. When the link drops or returns, the card's parts
  // change and the row is remade even on a texts-only refresh.
  if (!m_state->liveProblem()) {
    link.pillOnline = true;
    link.pillText = t.text(tx::dashboardOn);
  }
  cards.append(link);
  // Even with remake false the row may rebuild itself, if the parts of any card differ from those
  // on show.
  static_cast<StatCardsRow*>(m_statsHost)->setCards(cards, remake);
  // The entrance wrappers take their size from what they hold.
  for (QWidget* host : {m_greetingHost, m_statsHost, m_aiHost})
    if (host->parentWidget()) host->parentWidget()->updateGeometry();
}

void DashboardScreen::recreateUserCards(const QString& userId) {
  // Keeps the cards, and whatever they hold, when the same user is reported again. The test on
  // m_aiBox lets the first call through even if the user id is empty, like the initial
  // m_cardsUser.
  if (m_aiBox && userId == m_cardsUser) return;
  m_cardsUser = userId;
  // The old cards go before the new ones are made, so a slot does not hold two at once. On the
  // first call both pointers are null and the deletes do nothing.
  delete m_aiBox;
  delete m_charts;
  m_aiBox = aiBoxBuilder() ? aiBoxBuilder()(userId, m_aiHost) : new HvDashboardAiChat(userId, m_aiHost);
  m_aiHost->layout()->addWidget(m_aiBox);
  m_aiBox->show();
  if (m_aiHost->parentWidget()) m_aiHost->parentWidget()->updateGeometry();
  m_charts = chartsBuilder() ? chartsBuilder()(userId, m_chartsHost) : new HvDashboardCharts(userId, m_chartsHost);
  m_chartsHost->layout()->addWidget(m_charts);
  m_charts->show();
}

void DashboardScreen::rebuild() {
  // The spinner page is for loading with nothing to show. A reload while content exists keeps the
  // page, so a pull to refresh does not blank it.
  const bool spinner = m_state->loading() && !m_state->hasContent();
  m_stack->setCurrentWidget(spinner ? m_spinnerPage : m_page);
  // The hidden page is left as it was; the rebuild that switches back to it fills it in full.
  if (spinner) return;
  refreshTop(TopRefresh::remake);
  const bool devices = m_state->hasDevices();
  const bool hasError = m_state->error().has_value();
  // Charts need both a device and a signed-in user id, while the grid needs just devices.
  m_chartsHost->setVisible(devices && !m_state->userId().isEmpty());
  m_grid->setVisible(devices);
  // Grid, empty text and error view exclude one another: with devices the grid shows even if an
  // error is set, without them the error decides which of the other two appears.
  m_empty->setVisible(!devices && !hasError);
  m_empty->setText(screenTexts().text(tx::dashboardNoDevicesYet));
  m_errorView->setVisible(!devices && hasError);
  m_errorText->setText(m_state->error().value_or(QString()));
  if (devices) m_grid->rebuildAll();
  relayout();
}

void DashboardScreen::relayout() {
  // The entrance wrappers and slots have no layout of their own to tell the
  // list that what they hold changed size.
  for (QWidget* host : {m_greetingHost, m_statsHost, m_aiHost}) {
    // The inner layout is activated first so that its size hint is current when the wrapper asks
    // for it; the list's own layout is invalidated last.
    if (host->layout()) host->layout()->activate();
    if (host->parentWidget()) host->parentWidget()->updateGeometry();
  }
  if (m_chartsHost->layout()) m_chartsHost->layout()->activate();
  m_chartsHost->updateGeometry();
  m_content->layout()->invalidate();
}

void DashboardScreen::onDeviceChanged(const QString& deviceId) {
  // Messages come in bursts: the tiles they touch and the totals are redone
  // once, when the burst is over.
  m_changedDevices.insert(deviceId);
  if (m_flushQueued) return;
  m_flushQueued = true;
  // Zero delay means the flush runs when control returns to the event loop. With this screen as
  // context, the call is dropped if the screen is destroyed first.
  QTimer::singleShot(0, this, [this] { flushDeviceChanges(); });
}

void DashboardScreen::flushDeviceChanges() {
  // Cleared before the work starts, so a change reported during the flush queues a new one instead
  // of being lost.
  m_flushQueued = false;
  // The set is emptied as it is taken, which lets new ids gather while this batch is handled.
  const QSet<QString> changed = std::exchange(m_changedDevices, {});
  // When the spinner shows, or should show, single tiles cannot be patched; rebuild() chooses the
  // page and, if content has arrived, fills it whole.
  if (showsSpinnerPage() || (m_state->loading() && !m_state->hasContent())) {
    rebuild();
    return;
  }
  // Asks for texts alone, which avoids remaking the cards for each burst of messages; remakes
  // still happen inside where the parts differ.
  refreshTop(TopRefresh::texts);
  for (const QString& id : changed) m_grid->updateDevice(id);
  relayout();
}

// Covers the labels created once in buildPage(). The empty text, the groups link and the cards get
// their texts on the way through rebuild(), so a label added to the skeleton needs a line here or
// there.
void DashboardScreen::retranslate() {
  const AppLocalizations& t = screenTexts();
  m_title->setText(t.text(tx::navDashboard));
  m_groupsTitle->setText(t.text(tx::dashboardDeviceGroups));
  m_retry->setLabel(t.text(tx::dashboardTryAgain));
}

void DashboardScreen::restyle() {
  QPalette p = m_content->palette();
  p.setColor(QPalette::Window, hv(this).bg);
  // The viewport paints the page background, so its palette is set together with the fill flag;
  // the spinner page is a separate stack page and needs the same.
  m_scroll->viewport()->setPalette(p);
  m_scroll->viewport()->setAutoFillBackground(true);
  m_spinnerPage->setPalette(p);
  m_spinnerPage->setAutoFillBackground(true);
  const HalvixColors c = hv(this);
  // These labels had their colour written into their palette when they were built, so a new theme
  // does not reach them by itself.
  auto paint = [](QLabel* label, const QColor& color) {
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, color);
    label->setPalette(lp);
  };
  paint(m_title, c.text);
  paint(m_groupsTitle, c.text);
  paint(m_groupsManage, c.primary);
  paint(m_empty, c.textMuted);
  paint(m_errorText, c.textMuted);
  // The cards take their colours when they are made, so a theme change remakes them. On the
  // spinner page this can wait, as the rebuild that leaves it will read the new colours.
  if (!showsSpinnerPage()) rebuild();
}
