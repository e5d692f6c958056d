/*
 * Shows AI token usage per provider in a card that folds open and can be reloaded. The expanded
 * flag, the loading flag and the last answer are the whole state, and render() rebuilds the card
 * from them, so a change to any of them shows only after another render(). load() renders once for
 * the loading state and once for the outcome. Folding and a language change render again without
 * fetching.
 */
#include "core/shared/widgets/token_usage_section.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/utils/number_text.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace {

HalvixTextLabel* tokenSectionLabel(const QString& text, int weight, int size, const QColor& color) {
  auto* l = new HalvixTextLabel(text);
  l->setWordWrap(true);
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return l;
}

}  // namespace

TokenUsageSection::TokenUsageSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("token-usage-section"));
  // render() adds the card through layout(), so this layout has to be set before the first call.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  render();
  // Texts are looked up while rendering, so a new language needs a rebuild; the loaded figures are
  // kept.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  fireAndForget(load(), QStringLiteral("token_usage.load"));
}

// Languages that write short numbers in words are left to NumberText. Others get one decimal and a
// suffix: 950 stays "950", 12345 becomes "12.3K" and 2500000 becomes "2.5M". The language comes
// from the application scope, since a static method has no widget to ask.
QString TokenUsageSection::fmt(qint64 count) {
  const QString language = AppLocalizations::of(nullptr).localeName();
  if (NumberText::writesShortNumbersInWords(language)) return NumberText::compact(language, static_cast<double>(count));
  if (count > 999999) return QString::number(static_cast<double>(count) / 1e6, 'f', 1) + u'M';
  if (count < 1000) return QString::number(count);
  return QString::number(static_cast<double>(count) / 1e3, 'f', 1) + u'K';
}

void TokenUsageSection::refresh() {
  // load() sets the flag before its first suspension, so a second request during a running one is
  // dropped here.
  if (m_loading) return;
  fireAndForget(load(), QStringLiteral("token_usage.refresh"));
}

void TokenUsageSection::setExpanded(bool expanded) {
  if (expanded == m_expanded) return;
  m_expanded = expanded;
  render();
}

QCoro::Task<> TokenUsageSection::load() {
  // The section may be destroyed while the request is pending; this pointer is checked before any
  // member is touched again.
  QPointer<TokenUsageSection> self(this);
  m_loading = true;
  render();
  std::optional<AiByoUsage> usage;
  try {
    const AiByoUsage answer = co_await AiProviderApi::getByoUsage();
    usage = answer;
  } catch (const std::exception&) {
    // Shown as no usage; the refresh button tries again.
    AppErrors::reportCaught(QStringLiteral("token_usage.load"));
  }
  if (!self) co_return;
  // After a failure `usage` is still empty, so figures from an earlier load are replaced by the
  // "no usage" state.
  m_usage = usage;
  m_loading = false;
  render();
}

QString TokenUsageSection::subtitleText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Loading is tested first: during a refresh m_usage still holds the previous answer, which must
  // not be counted here.
  if (m_loading) return t.text(tx::settingsLoading);
  if (!m_usage || m_usage->items.isEmpty()) return t.text(tx::settingsTokenUsageNoUsage);
  return t.text(tx::settingsTokenUsageProviderCount, static_cast<int>(m_usage->items.size()));
}

QString TokenUsageSection::statsLine(const AiByoUsageItem& item) const {
  // The argument order is that of the text's placeholders: total, prompt, completion, then chat
  // rooms. Only the token counts are shortened.
  return AppLocalizations::of(this).text(tx::settingsTokenUsageStats, fmt(item.totalTokens), fmt(item.promptTokens),
                                                            fmt(item.completionTokens), item.chatRoomCount);
}

void TokenUsageSection::render() {
  // Deletes the previous card at once, with its whole subtree, so nothing may keep pointers to its
  // widgets between renders. On the first call nothing is found and deleting null does nothing.
  delete findChild<QWidget*>(QStringLiteral("token-usage-card"), Qt::FindDirectChildrenOnly);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = new HalvixPressable(QAccessible::Button, box);
  header->setObjectName(QStringLiteral("token-usage-header"));
  header->setName(t.text(tx::settingsTokenUsageTitle));
  QPointer<TokenUsageSection> self(this);
  header->setOnActivate([self] {
    if (self) self->setExpanded(!self->m_expanded);
  });
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* icon = new QLabel(header);
  icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("chart"), 22, c.primary, devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  titleRow->addWidget(tokenSectionLabel(t.text(tx::settingsTokenUsageTitle), 600, 15, c.text), 1);
  // The spinner takes the refresh button's place while loading, and the render at the end of
  // load() brings the button back.
  if (m_loading) {
    auto* spinner = new HalvixSpinner(16);
    spinner->setObjectName(QStringLiteral("token-usage-refreshing"));
    titleRow->addWidget(spinner);
  } else {
    HalvixIconButtonOptions o;
    o.icon = NavGlyphs::icon(QStringLiteral("refresh"), 18, c.textMuted);
    o.size = 28;
    o.tooltip = t.text(tx::settingsTokenUsageRefresh);
    o.onPressed = [self] {
      if (self) self->refresh();
    };
    auto* refresh = new HalvixIconButton(o);
    refresh->setObjectName(QStringLiteral("token-usage-refresh"));
    titleRow->addWidget(refresh);
  }
  texts->addLayout(titleRow);
  auto* subtitle = tokenSectionLabel(subtitleText(), 400, 12, c.textMuted);
  subtitle->setObjectName(QStringLiteral("token-usage-subtitle"));
  texts->addWidget(subtitle);
  row->addLayout(texts, 1);
  auto* chevron = new QLabel(header);
  chevron->setPixmap(NavGlyphs::pixmap(QStringLiteral("expand"), 20, c.textMuted, devicePixelRatioF()));
  // One glyph serves both states; half a turn makes it point the other way when expanded.
  if (m_expanded) {
    QTransform flip;
    flip.rotate(180);
    chevron->setPixmap(chevron->pixmap().transformed(flip));
  }
  row->addWidget(chevron, 0, Qt::AlignVCenter);
  column->addWidget(header);

  // A collapsed card has no content widget at all, rather than a hidden one.
  if (m_expanded) {
    auto* content = new QWidget(box);
    content->setObjectName(QStringLiteral("token-usage-content"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    if (m_loading) {
      list->addWidget(new HalvixSpinner(28), 0, Qt::AlignCenter);
    } else if (!m_usage || m_usage->items.isEmpty()) {
      auto* empty = tokenSectionLabel(t.text(tx::settingsTokenUsageEmptyMessage), 400, 13, c.textMuted);
      empty->setObjectName(QStringLiteral("token-usage-empty"));
      list->addWidget(empty);
    } else {
      for (const AiByoUsageItem& item : m_usage->items) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* key = new QLabel(content);
        key->setPixmap(NavGlyphs::pixmap(QStringLiteral("shield"), 18, c.primary, devicePixelRatioF()));
        line->addWidget(key, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        words->addWidget(tokenSectionLabel(item.provider, 600, 13, c.text));
        auto* stats = tokenSectionLabel(statsLine(item), 400, 12, c.textMuted);
        // The provider is part of the object name, so each provider's figures can be looked up
        // separately.
        stats->setObjectName(QStringLiteral("token-usage-stats-") + item.provider);
        words->addWidget(stats);
        line->addLayout(words, 1);
        list->addLayout(line);
      }
    }
    column->addWidget(content);
  }
  // The card must be a direct child of the section and carry this name, because the next render()
  // finds it by both; otherwise cards would pile up in the layout.
  auto* card = new HvSurface(box, this);
  card->setObjectName(QStringLiteral("token-usage-card"));
  card->setPadding(QMargins(14, 12, 14, 12));
  layout()->addWidget(card);
}
