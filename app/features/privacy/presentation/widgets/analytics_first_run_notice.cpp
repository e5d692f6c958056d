/*
 * Shows a dismissible card whose visibility hangs on one stored flag. The constructor builds the
 * card hidden, then check() reads the flag and decides. m_visible is the state that sizeHint() and
 * paintEvent() go by, so it must change together with the widget's own visibility. Both the close
 * button and "Learn more" end in dismiss(), which hides the card and stores the flag.
 */
#include "features/privacy/presentation/widgets/analytics_first_run_notice.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/services/storage/preferences.h"
#include "features/privacy/presentation/screens/what_leaves_my_home_screen.h"
#include "features/privacy/presentation/widgets/privacy_icons.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

// Card and widget both start hidden, so nothing appears before check() has read the preference.
// check() must come last because it uses m_card.
AnalyticsFirstRunNotice::AnalyticsFirstRunNotice(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("analytics-first-run-notice"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_card = new QWidget(this);
  auto* row = new QHBoxLayout(m_card);
  row->setContentsMargins(14, 12, 8, 12);
  row->setSpacing(12);
  auto* icon = new QLabel(m_card);
  icon->setPixmap(PrivacyIcons::glyph(this, QStringLiteral("chart")).pixmap(22, 22));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* title = new HalvixTextLabel(t.text(tx::commPrivacyAnalyticsNoticeTitle), m_card);
  title->setWordWrap(true);
  HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 600, 14), c.text);
  texts->addWidget(title);
  auto* body = new HalvixTextLabel(t.text(tx::commPrivacyAnalyticsNoticeBody), m_card);
  body->setWordWrap(true);
  HalvixPaint::styleLabel(body, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  texts->addWidget(body);
  row->addLayout(texts, 1);
  auto* actions = new QVBoxLayout;
  actions->setSpacing(2);
  QPointer<AnalyticsFirstRunNotice> self(this);
  auto* more = new HalvixButton(t.text(tx::commPrivacyLearnMore), [self] {
    if (self) fireAndForget(self->learnMore(), QStringLiteral("privacy.notice_more"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, m_card);
  more->setObjectName(QStringLiteral("analytics-notice-learn-more"));
  actions->addWidget(more);
  auto* close = new QToolButton(m_card);
  close->setObjectName(QStringLiteral("analytics-notice-close"));
  close->setAutoRaise(true);
  close->setToolTip(t.text(tx::commonClose));
  close->setIcon(PrivacyIcons::glyph(this, QStringLiteral("close")));
  connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
  actions->addWidget(close, 0, Qt::AlignHCenter);
  row->addLayout(actions);
  outer->addWidget(m_card);
  m_card->hide();
  setVisible(false);
  check();
}

// `shown` means "already shown and dismissed", the reverse of m_visible. With no stored value it
// becomes false, so m_visible is true and the card appears; a stored true hides it.
void AnalyticsFirstRunNotice::check() {
  bool shown = true;
  try {
    shown = Preferences::instance().getBool(QString::fromLatin1(preferenceKey)).value_or(false);
  } catch (...) {
    // An unreadable choice shows no card rather than one the user dismissed.
    AppErrors::reportCaught(QStringLiteral("privacy.notice_read"));
    shown = true;
  }
  m_visible = !shown;
  m_card->setVisible(m_visible);
  setVisible(m_visible);
}

// The card disappears before the write, so the user's click takes effect whatever happens to the
// storage.
void AnalyticsFirstRunNotice::dismiss() {
  m_visible = false;
  m_card->hide();
  hide();
  // A failed write shows the card again next time.
  (void)Preferences::instance().setBool(QString::fromLatin1(preferenceKey), true);
}

// Following the link counts as a dismissal. The page is opened from the parent, fetched up front,
// because the notice itself is hidden by then. With no parent the card is still dismissed but no
// page opens.
QCoro::Task<> AnalyticsFirstRunNotice::learnMore() {
  QPointer<AnalyticsFirstRunNotice> self(this);
  QPointer<QWidget> from(parentWidget());
  dismiss();
  if (!self || !from) co_return;
  co_await WhatLeavesMyHomeScreen::open(from);
}

// A dismissed notice asks for no room, so its hint leaves no gap above the section that follows.
QSize AnalyticsFirstRunNotice::sizeHint() const { return m_visible ? QWidget::sizeHint() : QSize(0, 0); }

void AnalyticsFirstRunNotice::paintEvent(QPaintEvent*) {
  if (!m_visible) return;
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor border = c.primary;
  border.setAlphaF(0.28);
  p.setPen(QPen(border, 1));
  p.setBrush(c.primarySoft);
  // The half-pixel inset keeps the 1-pixel border inside the widget, as a pen is centred on its
  // path. At a width of 100 the outline runs from 0.5 to 99.5 and the stroke covers 0 to 100;
  // without the inset its outer half would be clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
