/*
 * Shows the providers that are cooling down as a tinted panel and hides itself when there are
 * none. Construction starts one read and a repeating timer that starts further ones. load()
 * numbers its reads, and the one that is still the newest when its answer arrives stores it and
 * calls rebuild(), which throws the old panel away and builds a new one from rows(). The waiting
 * times are worked out during a rebuild, so they move on only when an answer is applied.
 */
#include "core/shared/widgets/provider_health_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The colour goes into the label's own palette and is fixed at creation; rebuild() makes new
// labels with the colours of that moment.
HalvixTextLabel* healthText(const QString& text, const QColor& color, bool bold = false, bool wrap = true) {
  auto* label = new HalvixTextLabel(text);
  label->setWordWrap(wrap);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  QFont f = label->font();
  f.setBold(bold);
  label->setFont(f);
  return label;
}

QLabel* healthIcon(const char* asset, const QColor& color, int size = 18) {
  auto* mark = new QLabel;
  mark->setPixmap(HalvixGlyphs::cachedSvg(QString::fromLatin1(asset), size, color, 2.0));
  mark->setFixedSize(size, size);
  return mark;
}

}  // namespace

ProviderHealthView::ProviderHealthView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("provider-health"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  setVisible(false);
  fireAndForget(load(), QStringLiteral("provider_health.load"));
  m_timer = Clock::instance().startTimer(refreshInterval, true, this, [this] {
    fireAndForget(load(), QStringLiteral("provider_health.refresh"));
  });
}

// The timer's callback captures this view, so the repeats are stopped here before the members go.
ProviderHealthView::~ProviderHealthView() { m_timer.cancel(); }

QList<ProviderHealthState> ProviderHealthView::rows() const {
  return m_loaded ? m_health.coolingDown() : QList<ProviderHealthState>();
}

QCoro::Task<> ProviderHealthView::load() {
  // The number is taken before the wait. If a refresh starts read 2 while read 1 is still pending,
  // read 1 comes back to find m_generation at 2 and is dropped, even when it arrives last.
  const int generation = ++m_generation;
  QPointer<ProviderHealthView> self(this);
  // If the read throws, nothing below runs, so the rows applied last stay on screen until a later
  // read succeeds.
  AiProviderHealth health = co_await AiProviderApi::getProviderHealth();
  // A view that is gone, or an answer overtaken by a later read, changes nothing.
  if (!self || generation != m_generation) co_return;
  m_health = std::move(health);
  m_loaded = true;
  rebuild();
  emit healthChanged();
}

// The match is exact and case-sensitive. An unlisted id is shown as it came, and only an empty one
// gets the generic name.
QString ProviderHealthView::label(const QString& provider, const AppLocalizations& t) {
  if (provider == u"halvix") return QStringLiteral("Halvix AI");
  if (provider == u"openai") return QStringLiteral("OpenAI");
  if (provider == u"anthropic") return QStringLiteral("Claude (Anthropic)");
  if (provider == u"gemini") return QStringLiteral("Google Gemini");
  if (provider == u"deepseek") return QStringLiteral("DeepSeek");
  if (provider == u"local") return t.text(tx::settingsUseAiMyComputerTitle);
  if (provider == u"hub") return t.text(tx::settingsDeviceTypeHub);
  if (provider == u"custom") return t.text(tx::settingsUseAiCustomEndpoint);
  if (!provider.isEmpty()) return provider;
  return t.text(tx::settingsAiProviderGeneric);
}

// Whole units are cut off, not rounded: 59.9 s reads as 59 seconds, 119 s as 1 minute, 3599 s as
// 59 minutes and 7199 s as 1 hour. Anything up to one whole second, a moment already past
// included, reads as "soon".
QString ProviderHealthView::relTime(const QDateTime& until, const QDateTime& now, const AppLocalizations& t) {
  const qint64 micros = now.toUTC().msecsTo(until.toUTC()) * 1000;
  const qint64 s = micros / 1'000'000;
  if (s <= 1) return t.text(tx::settingsUseAiTimeSoon);
  if (s < 60) return t.text(tx::settingsUseAiTimeInSeconds, s);
  const qint64 m = micros / 60'000'000;
  if (m <= 59) return t.text(tx::settingsUseAiTimeInMinutes, m);
  return t.text(tx::settingsUseAiTimeInHours, micros / 3'600'000'000LL);
}

void ProviderHealthView::rebuild() {
  if (m_panel) {
    m_layout->removeWidget(m_panel);
    m_panel->deleteLater();
    // Cleared at once, because the return below may leave no new panel and the next rebuild would
    // then touch the deleted one.
    m_panel = nullptr;
  }
  const QList<ProviderHealthState> cooling = rows();
  setVisible(!cooling.isEmpty());
  if (cooling.isEmpty()) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(healthIcon("assets/icons/info.svg", c.warning, 20));
  header->addWidget(healthText(t.text(tx::settingsUseAiProviderHealthLabel), c.text, true), 1);
  auto* count = healthText(t.text(tx::settingsUseAiCoolingDownCount, cooling.size()), c.warning, false, false);
  count->setObjectName(QStringLiteral("provider-health-count"));
  header->addWidget(count);
  column->addLayout(header);
  column->addWidget(healthText(t.text(tx::settingsUseAiHealthBlurb), c.textMuted));
  // The clock is read once for the whole list, so rows with the same end show the same time.
  const QDateTime now = Clock::instance().nowUtc();
  for (const ProviderHealthState& row : cooling) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("provider-health-row-") + row.provider);
    auto* l = new QHBoxLayout(line);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    l->addWidget(healthIcon("assets/icons/pause.svg", c.warning, 16));
    QString text = label(row.provider, t);
    if (row.openUntil) text += QStringLiteral(" · ") + t.text(tx::settingsUseAiResumes, relTime(*row.openUntil, now, t));
    auto* name = healthText(text, c.text, false, false);
    name->setObjectName(QStringLiteral("provider-health-text"));
    // An unlisted provider id reaches this text unchanged, so it must not be read as markup.
    name->setTextFormat(Qt::PlainText);
    // An ignored width lets a long text be cut short instead of forcing the panel wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(name, 1);
    if (row.consecutiveFailures > 0) {
      auto* fails = healthText(t.text(tx::settingsUseAiFailsCount, row.consecutiveFailures), c.secondary, false, false);
      fails->setObjectName(QStringLiteral("provider-health-fails"));
      l->addWidget(fails);
    }
    column->addWidget(line);
  }
  auto* panel = new HvSurface(inner);
  panel->setPadding(QMargins(12, 10, 12, 10));
  QColor fill = c.warning;
  fill.setAlphaF(0.10);
  panel->setBackground(fill);
  QColor edge = c.warning;
  edge.setAlphaF(0.6);
  panel->setBorderColor(edge);
  m_panel = panel;
  m_layout->addWidget(panel);
}
