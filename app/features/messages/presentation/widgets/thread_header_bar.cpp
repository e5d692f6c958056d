#include "features/messages/presentation/widgets/thread_header_bar.h"

#include "core/design_system/halvix_context.h"
#include "l10n/app_localizations.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <utility>

namespace {

QToolButton* button(const QString& name, const QString& glyph, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(glyph);
  b->setAutoRaise(true);
  b->setFixedSize(36, 36);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

ThreadHeaderBar::ThreadHeaderBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("thread-header"));
  setFixedHeight(56);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  m_back = button(QStringLiteral("thread-back"), QString(), this);
  m_back->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("thread-title"));
  m_title->setTextFormat(Qt::PlainText);
  QFont f = m_title->font();
  f.setPixelSize(17);
  f.setBold(true);
  m_title->setFont(f);
  m_voice = button(QStringLiteral("thread-voice-call"), QStringLiteral("☎"), this);
  m_video = button(QStringLiteral("thread-video-call"), QStringLiteral("🎥"), this);
  m_more = button(QStringLiteral("thread-more"), QStringLiteral("⋮"), this);
  row->addWidget(m_back);
  row->addWidget(m_title, 1);
  row->addWidget(m_voice);
  row->addWidget(m_video);
  row->addWidget(m_more);
  connect(m_back, &QToolButton::clicked, this, &ThreadHeaderBar::backRequested);
  connect(m_voice, &QToolButton::clicked, this, &ThreadHeaderBar::voiceCallRequested);
  connect(m_video, &QToolButton::clicked, this, &ThreadHeaderBar::videoCallRequested);
  connect(m_more, &QToolButton::clicked, this, &ThreadHeaderBar::openMenu);
  HalvixContext::onThemeChanged(this, [this] {
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, hv(this).text);
    m_title->setPalette(pal);
    update();
  });
  retranslate();
}

void ThreadHeaderBar::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_voice->setToolTip(t.msgVoiceCall());
  m_video->setToolTip(t.msgVideoCall());
  m_more->setToolTip(t.msgMoreMenu());
  m_voice->setAccessibleName(t.msgVoiceCall());
  m_video->setAccessibleName(t.msgVideoCall());
  m_more->setAccessibleName(t.msgMoreMenu());
}

void ThreadHeaderBar::setTitle(const QString& title) { m_title->setText(title); }
QString ThreadHeaderBar::title() const { return m_title->text(); }

void ThreadHeaderBar::setMenuEntries(std::function<QList<ThreadMenuEntry>()> entries) {
  m_entries = std::move(entries);
  m_more->setVisible(!menuEntries().isEmpty());
}

QList<ThreadMenuEntry> ThreadHeaderBar::menuEntries() const { return m_entries ? m_entries() : QList<ThreadMenuEntry>{}; }

void ThreadHeaderBar::openMenu() {
  const QList<ThreadMenuEntry> entries = menuEntries();
  if (entries.isEmpty()) return;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("thread-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const ThreadMenuEntry& e : entries) {
    QAction* a = menu->addAction(e.label);
    a->setObjectName(e.id);
    connect(a, &QAction::triggered, this, [tap = e.onTap] {
      if (tap) tap();
    });
  }
  menu->popup(m_more->mapToGlobal(QPoint(m_more->width() - menu->sizeHint().width(), m_more->height())));
}

void ThreadHeaderBar::changeEvent(QEvent* event) {
  // Back points the way the page reads from.
  if (event->type() == QEvent::LayoutDirectionChange)
    m_back->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void ThreadHeaderBar::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.fillRect(rect(), c.surface);
  p.setPen(c.border);
  p.drawLine(rect().bottomLeft(), rect().bottomRight());
}
