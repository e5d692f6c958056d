#include "features/local_ai/presentation/widgets/active_model_bar.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/local_ai/presentation/widgets/device_memory_chip.h"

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
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#active-model-bar { background: white; }"));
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
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::memory, 20, QColor(0x0E, 0x4A, 0xC0), devicePixelRatioF()));
  line->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* name = new QLabel(m_entry ? m_entry->name : QStringLiteral("No model selected"));
  name->setObjectName(QStringLiteral("active-model-bar-name"));
  name->setTextFormat(Qt::PlainText);
  name->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 800; color: #1F2A44;"));
  auto* detail = new QLabel(m_entry ? m_entry->publisher + QStringLiteral(" · ") + QString::number(m_entry->sizeMb) +
                                          QStringLiteral(" MB")
                                    : QStringLiteral("Tap to choose and download a model"));
  detail->setObjectName(QStringLiteral("active-model-bar-detail"));
  detail->setTextFormat(Qt::PlainText);
  detail->setStyleSheet(QStringLiteral("font-size: 12px; color: #607D8B;"));
  texts->addWidget(name);
  texts->addWidget(detail);
  line->addLayout(texts, 1);
  if (busy) {
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("active-model-bar-busy"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(18, 4);
    line->addWidget(spinner);
  } else {
    auto* chevron = new QLabel;
    chevron->setObjectName(QStringLiteral("active-model-bar-chevron"));
    chevron->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::dropDown, 20, QColor(0x60, 0x7D, 0x8B), devicePixelRatioF()));
    line->addWidget(chevron);
  }
  column->addWidget(m_row);
  column->addWidget(new DeviceMemoryChip(true));
}

bool ActiveModelBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_row && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!m_busy && mouse->button() == Qt::LeftButton && m_row->rect().contains(mouse->position().toPoint()) && m_onTap)
      m_onTap();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace localai
