/*
 * Builds a column inside the surface, with a header of title and subtitle above a content widget
 * that can be swapped. The text setters store their string, pass it to the label and call
 * relayout, which hides what is empty. restyle gives the labels their fonts and colours from the
 * theme.
 */
#include "core/design_system/halvix_card.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"

#include "core/design_system/halvix_text_label.h"

#include <QLabel>
#include <QVBoxLayout>

// Each widget here is the parent of a later one, so the class must keep declaring m_body before
// m_header, and m_header before the labels.
HalvixCard::HalvixCard(QWidget* content, QWidget* parent)
    : HvSurface(nullptr, parent),
      m_body(new QWidget),
      m_header(new QWidget(m_body)),
      m_titleLabel(new HalvixTextLabel(m_header)),
      m_subtitleLabel(new HalvixTextLabel(m_header)) {
  m_body->setObjectName(QStringLiteral("halvix-card-body"));
  m_titleLabel->setObjectName(QStringLiteral("halvix-card-title"));
  m_subtitleLabel->setObjectName(QStringLiteral("halvix-card-subtitle"));
  // Plain text keeps markup in a title from being interpreted.
  m_titleLabel->setTextFormat(Qt::PlainText);
  m_subtitleLabel->setTextFormat(Qt::PlainText);
  m_titleLabel->setWordWrap(true);
  m_subtitleLabel->setWordWrap(true);

  auto* headerLayout = new QVBoxLayout(m_header);
  headerLayout->setContentsMargins(0, 0, 0, 12);
  headerLayout->setSpacing(2);
  headerLayout->addWidget(m_titleLabel);
  headerLayout->addWidget(m_subtitleLabel);

  auto* bodyLayout = new QVBoxLayout(m_body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  bodyLayout->addWidget(m_header);
  setChild(m_body);
  setContent(content);
  relayout();
  // Called from the constructor, this runs the card's own version, not a subclass's override.
  restyle();
}

void HalvixCard::setContent(QWidget* content) {
  // Without this check, setting the same widget again would schedule it for deletion while it is
  // still in use.
  if (m_content == content) return;
  auto* layout = static_cast<QVBoxLayout*>(m_body->layout());
  if (m_content) {
    layout->removeWidget(m_content);
    // Deferred, so the old content can finish a signal or event it may be in the middle of.
    m_content->deleteLater();
  }
  m_content = content;
  if (content) layout->addWidget(content);
}

void HalvixCard::setTitle(const QString& title) {
  m_title = title;
  m_titleLabel->setText(title);
  relayout();
}

void HalvixCard::setSubtitle(const QString& subtitle) {
  m_subtitle = subtitle;
  m_subtitleLabel->setText(subtitle);
  relayout();
}

// isHidden reads the widget's own flag, so the answer also holds before the card is on screen.
bool HalvixCard::isHeaderShown() const { return !m_header->isHidden(); }
bool HalvixCard::isSubtitleShown() const { return isHeaderShown() && !m_subtitleLabel->isHidden(); }

void HalvixCard::relayout() {
  m_header->setHidden(m_title.isEmpty());
  m_subtitleLabel->setHidden(m_subtitle.isEmpty());
}

void HalvixCard::restyle() {
  HvSurface::restyle();
  const HalvixColors c = hv(this);
  HalvixPaint::styleLabel(m_titleLabel, HalvixPaint::font(HalvixFonts::inter(), 700, 16), c.text);
  HalvixPaint::styleLabel(m_subtitleLabel, HalvixPaint::font(HalvixFonts::inter(), 400, 13), c.textMuted);
}
