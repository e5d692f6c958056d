/*
 * Provides the page frame and labels as free functions, and a countdown warning as a small class.
 * build() installs the layout and returns the bar and content for the caller to fill; the bar can
 * later go to retitle(). Label colours go through the palette in setColor(), which can be called
 * again when the theme changes. The warning lives in a slot widget that the caller places once,
 * while show() replaces the banner inside it.
 */
#include "features/auth/presentation/widgets/auth_page.h"

#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "l10n/keys/comm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>

namespace AuthPage {

Frame build(QWidget* screen, const QString& title, int maxWidth, bool scrollBars) {
  Frame frame;
  // The layout is installed on `screen` itself, so `screen` must not have one yet.
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  if (!title.isEmpty()) {
    frame.bar = new HalvixAppBar(title, nullptr, {}, screen);
    outer->addWidget(frame.bar);
  }
  auto* scroll = new QScrollArea(screen);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (!scrollBars) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(24, 24, 24, 24);
  frame.content = new QWidget(page);
  frame.content->setMaximumWidth(maxWidth);
  row->addStretch(1);
  // The content takes nearly all the width up to `maxWidth`; beyond that the two side stretches
  // share the rest equally and keep it centred.
  row->addWidget(frame.content, 100);
  row->addStretch(1);
  scroll->setWidget(page);
  outer->addWidget(scroll, 1);
  return frame;
}

void retitle(HalvixAppBar* bar, const QString& title) {
  // A frame built without a title has a null bar, so callers can pass it on unchecked.
  if (!bar) return;
  // The first label found below the bar is taken for the title; a bar without a label stays as it
  // is.
  if (auto* label = bar->findChild<QLabel*>()) label->setText(title);
}

QLabel* text(const QString& text, const char* objectName, const QFont& font, const QColor& color, QWidget* parent,
             Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  if (objectName) label->setObjectName(QString::fromLatin1(objectName));
  // Markup in the text is shown literally and not interpreted.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(align);
  label->setFont(font);
  setColor(label, color);
  return label;
}

void setColor(QLabel* label, const QColor& color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

}  // namespace AuthPage

// The slot belongs to `parent` and this class never deletes it, so the object must not be used
// once that widget is gone. The slot starts hidden and takes no room in the layout.
RateLimitBanner::RateLimitBanner(QWidget* parent, const QString& objectPrefix)
    : m_slot(new QWidget(parent)), m_prefix(objectPrefix) {
  m_slot->setObjectName(objectPrefix + QStringLiteral("-rate-limit-slot"));
  auto* layout = new QVBoxLayout(m_slot);
  layout->setContentsMargins(0, 0, 0, 0);
  m_slot->setVisible(false);
}

void RateLimitBanner::show(int remaining) {
  if (remaining > 0) {
    // A banner is built only when the number changes: show(30), show(30), show(29) builds two.
    // Deleting the old one also takes it out of the slot's layout.
    if (!m_banner || m_seconds != remaining) {
      delete m_banner;
      m_banner = new HalvixBanner(AppLocalizations::of(m_slot).text(tx::commAuthTooManyTryInSeconds, remaining), HalvixTone::warning,
                                  std::nullopt, m_slot);
      m_banner->setObjectName(m_prefix + QStringLiteral("-rate-limit-banner"));
      m_banner->setIcon(HalvixGlyphs::icon(HalvixGlyph::info));
      m_slot->layout()->addWidget(m_banner);
      m_seconds = remaining;
    }
  } else if (m_banner) {
    delete m_banner;
    m_banner = nullptr;
    // Back to the value that stands for no banner, in step with the null pointer.
    m_seconds = -1;
  }
  m_slot->setVisible(remaining > 0);
}
