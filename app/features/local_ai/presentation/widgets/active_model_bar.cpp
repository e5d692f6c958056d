/*
 * Builds the row once in the constructor and leaves its words, colours and glyphs to render(),
 * which runs at the end of construction and again on each theme or language change. Clicks on the
 * row pass through eventFilter(), which hands an accepted one to the callback. The entry and the
 * busy flag are set at construction and not changed afterwards, so showing another model or state
 * takes a new bar.
 */
#include "features/local_ai/presentation/widgets/active_model_bar.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "features/local_ai/presentation/widgets/device_memory_chip.h"
#include "features/local_ai/services/model_manager.h"
#include "l10n/keys/local.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

namespace localai {

ActiveModelBar::ActiveModelBar(std::optional<ModelEntry> entry, std::function<void()> onTap, bool busy, QWidget* parent)
    : QWidget(parent), m_entry(std::move(entry)), m_onTap(std::move(onTap)), m_busy(busy) {
  setObjectName(QStringLiteral("active-model-bar"));
  // A QWidget subclass paints its style sheet background only with this attribute; render() relies
  // on it.
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 10, 16, 8);
  column->setSpacing(4);
  m_row = new QWidget;
  m_row->setObjectName(QStringLiteral("active-model-bar-row"));
  m_row->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  m_row->installEventFilter(this);
  auto* line = new QHBoxLayout(m_row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  m_icon = new QLabel;
  line->addWidget(m_icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  m_name = new QLabel;
  m_name->setObjectName(QStringLiteral("active-model-bar-name"));
  m_name->setTextFormat(Qt::PlainText);
  m_detail = new QLabel;
  m_detail->setObjectName(QStringLiteral("active-model-bar-detail"));
  m_detail->setTextFormat(Qt::PlainText);
  texts->addWidget(m_name);
  texts->addWidget(m_detail);
  line->addLayout(texts, 1);
  if (busy) {
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("active-model-bar-busy"));
    // An empty range, 0 to 0, puts the bar in its indeterminate state: it moves without a value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(18, 4);
    line->addWidget(spinner);
  } else {
    // Made only when the bar is not busy, so the pointer stays null beside a spinner and render()
    // has to check it.
    m_chevron = new QLabel;
    m_chevron->setObjectName(QStringLiteral("active-model-bar-chevron"));
    line->addWidget(m_chevron);
  }
  column->addWidget(m_row);
  column->addWidget(new DeviceMemoryChip(true));
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  // Comes last because render() writes to the labels made above.
  render();
}

void ActiveModelBar::render() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The id selector keeps the background off the child widgets, and HexArgb keeps the colour's
  // alpha.
  setStyleSheet(QStringLiteral("#active-model-bar { background: %1; }").arg(c.surface.name(QColor::HexArgb)));
  m_icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::memory, 20, c.primary, devicePixelRatioF()));
  m_name->setText(m_entry ? m_entry->name : t.text(tx::localAiNoModelSelected));
  m_name->setStyleSheet(
      QStringLiteral("font-size: 14px; font-weight: 800; color: %1;").arg(c.text.name(QColor::HexArgb)));
  // No model to download where no engine here can run one.
  const QString none = LocalAiEngine::current().isAvailable() ? t.text(tx::localAiTapToChooseModel)
                                                               : t.text(tx::localAiNotOnThisComputer);
  m_detail->setText(m_entry ? m_entry->publisher + QStringLiteral(" · ") + t.text(tx::localAiModelSizeMb, m_entry->sizeMb)
                            : none);
  m_detail->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(c.textMuted.name(QColor::HexArgb)));
  if (m_chevron)
    m_chevron->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::dropDown, 20, c.textMuted, devicePixelRatioF()));
}

// Swallows each button release on the row, even one that triggers nothing, and passes other events
// on.
bool ActiveModelBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_row && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Pressing on the row and letting go outside it cancels the tap. The check of m_onTap matters
    // because calling an empty std::function throws.
    if (!m_busy && mouse->button() == Qt::LeftButton && m_row->rect().contains(mouse->position().toPoint()) && m_onTap)
      m_onTap();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace localai
