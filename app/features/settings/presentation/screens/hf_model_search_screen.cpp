/*
 * Turns typing into delayed searches and draws the outcome as a column of cards. A change in the
 * field restarts a timer, which runs run(); that updates the busy flag, the error and the results,
 * and rebuildBody() draws whatever those hold. A card's Add button calls pick(), which looks for a
 * runnable file and either stores the model or opens its web page. Cards paint their own text and
 * place their single child control by hand, with one geometry function serving both painting and
 * resizing.
 */
#include "features/settings/presentation/screens/hf_model_search_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/utils/number_text.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/local_ai/data/hf_hub.h"
#include "features/local_ai/data/local_ai_prefs.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "l10n/keys/settings.h"
#include "platform/url_launcher.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// One line of outside text that gives way with an ellipsis in a narrow card.
constexpr int kHfIconSize = 22;
constexpr int kHfGap = 12;
constexpr int kHfLineGap = 2;

// Measuring and painting both take their fonts from these two functions, so the heights reserved
// for the lines match the text drawn in them.
QFont hfNameFont() { return HalvixPaint::font(QStringLiteral("Inter"), 600, 15); }
QFont hfStatsFont() { return HalvixPaint::font(QStringLiteral("Inter"), 400, 12.5); }

}  // namespace

HfModelSearchScreen::HfModelSearchScreen(QWidget* parent)
    : QWidget(parent), m_search(localai::HfHub::baseUrl()) {
  setObjectName(QStringLiteral("hf-model-search-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  HalvixTextFieldOptions field;
  field.hint = t.text(tx::settingsHfSearchHint);
  field.prefixIcon = NavGlyphs::icon(QStringLiteral("language"), 18, c.textMuted);
  field.autocorrect = false;
  field.enableSuggestions = false;
  m_query = new HalvixTextField(field);
  m_query->setObjectName(QStringLiteral("hf-search-query"));
  QPointer<HfModelSearchScreen> self(this);
  m_query->setOnChanged([self](const QString& text) {
    if (self) self->onChanged(text);
  });
  column->addWidget(m_query);
  column->addWidget(settings_sub_page::label(t.text(tx::settingsHfSearchDescription), 12.5, 400, c.textMuted,
                            QStringLiteral("hf-search-description")));
  auto* progress = new HalvixProgressBar(0, QString());
  progress->setObjectName(QStringLiteral("hf-search-progress"));
  progress->setFixedHeight(2);
  progress->hide();
  m_progress = progress;
  column->addWidget(progress);
  auto* results = new QWidget;
  results->setAutoFillBackground(false);
  m_body = new QVBoxLayout(results);
  m_body->setContentsMargins(0, 8, 0, 8);
  m_body->setSpacing(8);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("hf-search-results"));
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(results);
  column->addWidget(scroll, 1);

  DashboardScaffold* frame = settings_sub_page::frame(this, t.text(tx::settingsHfSearchTitle), page);
  // Runs only after m_query, m_progress and m_body are set, since rebuildBody() uses all three
  // unchecked.
  rebuildBody();
  new QueuedRebuild(this, [this, frame] {
    frame->setTitle(AppLocalizations::of(this).text(tx::settingsHfSearchTitle));
    rebuildBody();
  });
}

// Languages that write short numbers in words are handed over to NumberText. The rest get one
// decimal and a fixed suffix: 1,234 becomes 1.2k, 2,500,000 becomes 2.5M, and anything below 1,000
// stays whole. QString::number writes a point as the decimal sign whatever the locale.
QString HfModelSearchScreen::compact(qint64 n) {
  const QString language = QLocale().name();
  if (NumberText::writesShortNumbersInWords(language)) return NumberText::compact(language, double(n));
  if (n >= 1'000'000) return QString::number(double(n) / 1'000'000.0, 'f', 1) + QLatin1Char('M');
  if (n >= 1'000) return QString::number(double(n) / 1'000.0, 'f', 1) + QLatin1Char('k');
  return QString::number(n);
}

// Each change replaces the timer in m_debounce, so letters typed 200 ms apart lead to one search,
// 450 ms after the last of them. The text is captured by value and is what gets searched.
void HfModelSearchScreen::onChanged(const QString& text) {
  QPointer<HfModelSearchScreen> self(this);
  m_debounce = Clock::instance().startTimer(debounce, false, this, [self, text] {
    if (self) fireAndForget(self->run(text), QStringLiteral("hf_search.run"));
  });
}

QCoro::Task<> HfModelSearchScreen::run(QString query) {
  // Each search has its number; only the latest one's answer is shown.
  const quint64 serial = ++m_searchSerial;
  // An emptied field also took a new number above, so an answer still on its way is dropped and
  // cannot fill the page again under an empty query.
  if (query.trimmed().isEmpty()) {
    m_results.clear();
    m_error.reset();
    m_busy = false;
    rebuildBody();
    co_return;
  }
  m_busy = true;
  m_error.reset();
  // The old results are kept during a search, so their cards stay visible under the progress bar;
  // the "searching" text appears only when there were none.
  rebuildBody();
  QPointer<HfModelSearchScreen> self(this);
  std::optional<QList<localai::HfSearchResult>> found;
  try {
    found = co_await m_search.search(query);
  } catch (const std::exception&) {
    // Shown as the page's fixed failure text below.
    AppErrors::reportCaught(QStringLiteral("hf_search.search"));
  }
  // Checks the page first, then the number: m_searchSerial is a member and may be read only while
  // the page exists. An outdated answer leaves m_busy alone too, because the flag now belongs to
  // the newer search.
  if (!self || serial != m_searchSerial) co_return;
  m_busy = false;
  if (found)
    m_results = *found;
  else
    m_error = AppLocalizations::of(this).text(tx::settingsHfSearchError);
  rebuildBody();
}

// The result is taken by value and lives in the coroutine's frame, because the card and the
// callback that started this can be deleted by a rebuild during the waits. There are three
// outcomes: no runnable file, a file for another runtime, and an in-app file, and only the last
// one is stored.
QCoro::Task<> HfModelSearchScreen::pick(localai::HfSearchResult result) {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Only owner/name ids of plain characters reach a request.
  if (!localai::HfHub::isValidRepoId(result.id)) {
    snack(t.text(tx::settingsHfSearchNoRunnableFile, result.id));
    co_return;
  }
  snack(t.text(tx::settingsHfSearchChecking));
  QPointer<HfModelSearchScreen> self(this);
  std::optional<localai::HfRunnable> runnable;
  try {
    runnable = co_await m_search.resolveRunnable(result.id);
  } catch (const std::exception&) {
    // A failed lookup counts as no runnable file: the model's page opens.
    AppErrors::reportCaught(QStringLiteral("hf_search.resolve"));
  }
  if (!self) co_return;
  const AppLocalizations& now = AppLocalizations::of(this);
  const QUrl page(m_search.modelPageUrl(result.id));
  if (!runnable) {
    // The snack bar is the fallback here: it appears only when the page could not be opened.
    if (!UrlLauncher::instance().openExternal(page)) snack(now.text(tx::settingsHfSearchNoRunnableFile, result.id));
    co_return;
  }
  if (runnable->runtime != localai::HfRuntime::edge) {
    snack(now.text(tx::settingsHfSearchRunsViaRuntime, result.id, localai::HfRunnable::localizedRuntimeLabel(runnable->runtime, now)));
    (void)UrlLauncher::instance().openExternal(page);
    co_return;
  }
  // This system's platform word, so the model is not refused where it runs.
  OrderedJson entry = m_search.toUserModelJson(now, result, *runnable, {localai::HfHub::runningPlatform()});
  // The temporary LocalAiPrefs lasts until the awaited call has finished, as the co_await is part
  // of the same full expression. The write comes before the guard, so leaving the page meanwhile
  // does not cancel it.
  co_await localai::LocalAiPrefs().addUserModel(std::move(entry));
  if (!self) co_return;
  // Marked only after the write has returned, so a write that throws leaves the Add button in
  // place. The set starts empty with each page and knows only the models added from it.
  m_added.insert(result.id);
  rebuildBody();
  snack(AppLocalizations::of(this).text(tx::settingsHfSearchAdded, result.id));
}

void HfModelSearchScreen::rebuildBody() {
  m_progress->setVisible(m_busy);
  // takeAt() hands over the layout item but not its widget, so each is disposed of separately;
  // stretches have no widget. Widgets are hidden at once since deleteLater() acts only back in the
  // event loop, and that delay also keeps a button alive while its own click is still being
  // handled.
  while (QLayoutItem* item = m_body->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Stretches of 1 above and 2 below put the text at about a third of the height: 300 spare pixels
  // split into 100 and 200.
  const auto centred = [&](const QString& text, const char* name) {
    QLabel* label = settings_sub_page::label(text, 14, 400, c.textMuted, QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    m_body->addStretch(1);
    m_body->addWidget(label);
    m_body->addStretch(2);
  };
  // Tested before the results, because a failed search leaves the previous list in m_results and
  // it must not be shown as the answer.
  if (m_error) {
    centred(*m_error, "hf-search-error");
    return;
  }
  if (m_results.isEmpty()) {
    if (m_busy)
      centred(t.text(tx::settingsHfSearchSearching), "hf-search-searching");
    else if (m_query->text().trimmed().isEmpty())
      centred(t.text(tx::settingsHfSearchPrompt), "hf-search-prompt");
    else
      centred(t.text(tx::settingsHfSearchNoResults), "hf-search-empty");
    return;
  }
  for (const localai::HfSearchResult& r : m_results) m_body->addWidget(resultCard(r));
  m_body->addStretch(1);
}

// The callback copies the result, since the reference points into m_results, which the next search
// replaces.
QWidget* HfModelSearchScreen::resultCard(const localai::HfSearchResult& result) {
  QPointer<HfModelSearchScreen> self(this);
  return new HfResultCard(result, m_added.contains(result.id), [self, result] {
    if (self) fireAndForget(self->pick(result), QStringLiteral("hf_search.pick"));
  });
}

// For a publisher "acme", the tag "text-generation", 1,234 downloads and 56 likes this gives "acme
// · text-generation · ↓1.2k · ♥56" where numbers are not shortened in words.
QString HfResultCard::statsLine(const localai::HfSearchResult& result) {
  QString stats = result.publisher();
  if (!result.pipelineTag.isEmpty()) stats += QStringLiteral(" · ") + result.pipelineTag;
  stats += QStringLiteral(" · ↓") + HfModelSearchScreen::compact(result.downloads) + QStringLiteral(" · ♥") +
           HfModelSearchScreen::compact(result.likes);
  return stats;
}

// The surface gets no content widget. The name and stats are painted rather than held in labels,
// so the accessible name is what offers them to a screen reader. For a model already added, onAdd
// is dropped and m_trailing is a plain mark; either way m_trailing is set, and the geometry code
// relies on that.
HfResultCard::HfResultCard(const localai::HfSearchResult& result, bool added, std::function<void()> onAdd,
                           QWidget* parent)
    : HvSurface(nullptr, parent), m_name(result.repo()), m_stats(statsLine(result)) {
  setObjectName(QStringLiteral("hf-result:") + result.id);
  setAccessibleName(m_name + QStringLiteral(", ") + m_stats);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (added) {
    auto* mark = new QWidget(this);
    mark->setObjectName(QStringLiteral("hf-result-added"));
    auto* row = new QHBoxLayout(mark);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* check = new QLabel;
    check->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::check, 18, c.success, devicePixelRatioF()));
    row->addWidget(check);
    row->addWidget(settings_sub_page::label(t.text(tx::settingsHfSearchAddedBadge), 13, 600, c.success,
                                            QStringLiteral("hf-result-added-text")));
    m_trailing = mark;
  } else {
    auto* add = new HalvixButton(t.text(tx::settingsHfSearchAdd), std::move(onAdd), HalvixButtonVariant::ghost,
                                 HalvixButtonSize::sm, this);
    add->setObjectName(QStringLiteral("hf-result-add"));
    add->setIcon(NavGlyphs::icon(QStringLiteral("add"), 18, c.primary));
    m_trailing = add;
  }
  // The height is fixed to the hint, so spare room in the list goes to the stretch below the cards
  // instead of making them taller.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int HfResultCard::textHeight() const {
  return QFontMetrics(hfNameFont()).height() + kHfLineGap + QFontMetrics(hfStatsFont()).height();
}

// The width asks for the full name but leaves the stats line out; that line is elided when it is
// longer. The height is that of the tallest of icon, text block and trailing control.
QSize HfResultCard::sizeHint() const {
  const QMargins pad = padding();
  const QSize end = m_trailing->sizeHint();
  const int inner = std::max({kHfIconSize, textHeight(), end.height()});
  const int width = kHfIconSize + kHfGap + QFontMetrics(hfNameFont()).horizontalAdvance(m_name) + kHfGap + end.width();
  return {width + pad.left() + pad.right(), inner + pad.top() + pad.bottom()};
}

// Leaves no width for the text, so a card can shrink until only the icon, the two gaps and the
// control fit; the text then elides instead of forcing the list wider.
QSize HfResultCard::minimumSizeHint() const {
  const QSize hint = sizeHint();
  const QMargins pad = padding();
  return {pad.left() + pad.right() + kHfIconSize + 2 * kHfGap + m_trailing->sizeHint().width(), hint.height()};
}

// QRect::right() is left + width - 1, hence the + 1 terms. With an inner left of 16 and width of
// 300, a control 60 wide starts at 315 + 1 - 60 = 256, the text starts at 37 + 1 + 12 = 50, and it
// gets 256 - 12 - 50 = 194 pixels. The clamp to 0 keeps a very narrow card from producing a
// negative width.
HfResultCard::Geometry HfResultCard::geometryFor(const QRect& bounds) const {
  const QRect inner = bounds.marginsRemoved(padding());
  const QSize end = m_trailing->sizeHint();
  const int nameH = QFontMetrics(hfNameFont()).height();
  const int statsH = QFontMetrics(hfStatsFont()).height();
  const int textTop = inner.top() + (inner.height() - textHeight()) / 2;
  // Laid out left to right, then mirrored for a right-to-left language.
  Geometry g;
  g.icon = QRect(inner.left(), inner.top() + (inner.height() - kHfIconSize) / 2, kHfIconSize, kHfIconSize);
  g.trailing = QRect(inner.right() + 1 - end.width(), inner.top() + (inner.height() - end.height()) / 2, end.width(),
                     end.height());
  const int textLeft = g.icon.right() + 1 + kHfGap;
  const int textWidth = std::max(0, g.trailing.left() - kHfGap - textLeft);
  g.name = QRect(textLeft, textTop, textWidth, nameH);
  g.stats = QRect(textLeft, textTop + nameH + kHfLineGap, textWidth, statsH);
  if (layoutDirection() == Qt::RightToLeft) {
    // Mirrored within the whole card, not the padded part: in a card 332 wide, an icon at 16 moves
    // to 332 - 16 - 22 = 294.
    for (QRect* r : {&g.icon, &g.name, &g.stats, &g.trailing})
      *r = QStyle::visualRect(Qt::RightToLeft, bounds, *r);
  }
  return g;
}

void HfResultCard::paintEvent(QPaintEvent* event) {
  HvSurface::paintEvent(event);
  const Geometry g = geometryFor(rect());
  const HalvixColors c = hv(this);
  const QFont nameFont = hfNameFont();
  const QFont statsFont = hfStatsFont();
  // Both lines share one width, so one check covers both. The cached width starts at -1, which no
  // computed width equals, so the first paint fills the cache; the source texts never change after
  // construction.
  if (m_elidedWidth != g.name.width()) {
    m_elidedWidth = g.name.width();
    // Each line in its own direction, so a Latin name in a right-to-left
    // card is cut at its end, where the ellipsis then stands.
    const auto isolated = [](const QString& text) { return QChar(0x2068) + text + QChar(0x2069); };
    // The isolating marks are added after eliding, so the closing one cannot be cut off with the
    // end of the text.
    m_elidedName = isolated(QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, m_elidedWidth));
    m_elidedStats = isolated(QFontMetrics(statsFont).elidedText(m_stats, Qt::ElideRight, m_elidedWidth));
  }
  QPainter p(this);
  p.drawPixmap(g.icon.topLeft(),
               NavGlyphs::pixmap(QStringLiteral("sparkle"), kHfIconSize, c.primary, devicePixelRatioF()));
  const int align = Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  p.setFont(nameFont);
  p.setPen(c.text);
  p.drawText(g.name, align, m_elidedName);
  p.setFont(statsFont);
  p.setPen(c.textMuted);
  p.drawText(g.stats, align, m_elidedStats);
}

// The control is in no layout, so this is what places it, using the same geometry the text is
// painted with.
void HfResultCard::resizeEvent(QResizeEvent* event) {
  HvSurface::resizeEvent(event);
  m_trailing->setGeometry(geometryFor(rect()).trailing);
}

void HfResultCard::changeEvent(QEvent* event) {
  HvSurface::changeEvent(event);
  // A change of direction alone does not resize the card, so no resize event would move the
  // control to the other side; it is placed again here and the text repainted to match.
  if (event->type() == QEvent::LayoutDirectionChange) {
    m_trailing->setGeometry(geometryFor(rect()).trailing);
    update();
  }
}

void HfModelSearchScreen::snack(const QString& text) { HalvixSnackbar::show(this, text); }
