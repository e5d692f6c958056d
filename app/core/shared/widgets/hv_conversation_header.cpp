/*
 * Builds the bar above a conversation from two groups: the title with an optional button before
 * it, and the actions with the home button last. The helpers return widgets without a parent,
 * which belong to the caller until a layout takes them in. The buttons share one builder and
 * follow the theme by themselves, while the bar paints its own ground and bottom line beneath
 * them.
 */
#include "core/shared/widgets/hv_conversation_header.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {
QToolButton* headerButton(const QString& icon, const QString& key, std::function<void()> onPressed,
                          const QString& tooltip) {
  auto* b = new QToolButton;
  b->setObjectName(key);
  b->setAutoRaise(true);
  b->setIconSize(QSize(22, 22));
  // The area to press is twice as wide and high as the 22 pixel icon.
  b->setMinimumSize(44, 44);
  b->setToolTip(tooltip);
  b->setCursor(Qt::PointingHandCursor);
  // A missing callback leaves the button visible but disabled, so the row keeps its layout.
  b->setEnabled(static_cast<bool>(onPressed));
  if (onPressed) QObject::connect(b, &QToolButton::clicked, b, [onPressed] { onPressed(); });
  // The icon is drawn in a fixed colour, so each theme change needs a new one.
  HalvixContext::onThemeChanged(b, [b, icon] { b->setIcon(NavGlyphs::icon(icon, 22, hv(b).text)); });
  return b;
}
}  // namespace

// Gives a screen's own actions the look and behaviour of the built-in buttons.
QWidget* HvConversationHeader::action(const QString& icon, const QString& key, std::function<void()> onPressed,
                                      const QString& tooltip) {
  return headerButton(icon, key, std::move(onPressed), tooltip);
}

QWidget* HvConversationHeader::titleCluster(HvConversationHeaderLeading leading, std::function<void()> onToggle,
                                            bool showToggle, const QString& toggleKey, const QString& toggleTooltip,
                                            const QString& title, std::function<void()> onBack,
                                            const QString& backKey) {
  auto* cluster = new QWidget;
  cluster->setObjectName(QStringLiteral("conversation-title-cluster"));
  auto* row = new QHBoxLayout(cluster);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QWidget* button = nullptr;
  // With the sidebar toggle asked for but `showToggle` false, neither branch applies and the title
  // stands without a button.
  if (leading == HvConversationHeaderLeading::sidebarToggle && showToggle)
    button = headerButton(QStringLiteral("sidebar"), toggleKey, std::move(onToggle), toggleTooltip);
  else if (leading == HvConversationHeaderLeading::back)
    button = headerButton(QStringLiteral("back"), backKey, std::move(onBack), AppLocalizations::of(cluster).text(tx::commonBack));
  if (button) row->addWidget(button);
  // Without a button the title keeps a wider distance from the edge, 8 instead of 4.
  row->addSpacing(button ? 4 : 8);
  auto* label = new HalvixTextLabel(cluster);
  label->setObjectName(QStringLiteral("conversation-title"));
  // A title with markup characters is shown as written.
  label->setTextFormat(Qt::PlainText);
  // The label's own text width is ignored, so a long title cannot widen the bar; it takes the room
  // the stretch gives it and is shortened to that.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(label, 1);
  HalvixContext::onThemeChanged(label, [label, title] {
    HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), 700, 18), hv(label).text);
    label->setText(title);
  });
  // One line, shortened to the width it gets.
  class Elider final : public QObject {
  public:
    // The label is the parent, so the helper lives exactly as long as the label it watches and
    // nobody needs to keep a pointer to it.
    Elider(QLabel* l, QString text) : QObject(l), m_label(l), m_text(std::move(text)) { l->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
      // Shortens from the full title, not from what the label shows now, so words come back when
      // the bar widens. The label already has its new width when this event arrives.
      if (e->type() == QEvent::Resize)
        m_label->setText(QFontMetrics(m_label->font()).elidedText(m_text, Qt::ElideRight, m_label->width()));
      // The event goes on to the label, which still has to handle its own resize.
      return false;
    }

  private:
    QLabel* m_label;
    QString m_text;
  };
  new Elider(label, title);
  return cluster;
}

QWidget* HvConversationHeader::trailingActions(const QString& homeKey, const QString& homeTooltip,
                                               std::function<void()> onHome, const QList<QWidget*>& actions) {
  auto* trailing = new QWidget;
  trailing->setObjectName(QStringLiteral("conversation-trailing"));
  auto* row = new QHBoxLayout(trailing);
  row->setContentsMargins(0, 0, 4, 0);
  row->setSpacing(0);
  // The actions keep the order of the list, each with 4 pixels before it, and the layout takes
  // them over.
  for (QWidget* a : actions) {
    row->addSpacing(4);
    row->addWidget(a);
  }
  row->addSpacing(4);
  row->addWidget(headerButton(QStringLiteral("home_outlined"), homeKey, std::move(onHome), homeTooltip));
  return trailing;
}

HvConversationHeader::HvConversationHeader(HvConversationHeaderOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("conversation-header"));
  setFixedHeight(rowHeight);
  auto* row = new QHBoxLayout(this);
  // The bottom pixel is left free for the line paintEvent draws there.
  row->setContentsMargins(4, 0, 4, 1);
  row->setSpacing(0);
  // Reads from m_options, since `options` has been moved from. The title group alone stretches,
  // which keeps the actions at the far edge.
  row->addWidget(titleCluster(m_options.leading, m_options.onToggleSidebar, m_options.showSidebarToggle,
                              m_options.toggleKey, m_options.toggleTooltip, m_options.title, m_options.onBack,
                              m_options.backKey),
                 1);
  row->addWidget(trailingActions(m_options.homeKey, m_options.homeTooltip, m_options.onHome, m_options.actions));
  // paintEvent reads the colours each time, so a repaint is enough here.
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void HvConversationHeader::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.fillRect(rect(), c.surface);
  p.setPen(c.border);
  p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}
