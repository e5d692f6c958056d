#include "core/shared/widgets/in_window_messenger.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/navigation/app_layer.h"
#include "l10n/keys/common.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>


InWindowMessenger::InWindowMessenger(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("snack-bar"));
  if (window) window->installEventFilter(this);
  AppLayer::addTabStopsOf(this);
  // It moves when the keyboard or what it keeps clear of does.
  if (window) m_follow = HalvixSnackbar::followWhatBarsAvoid(window, this, [this] {
    if (m_showing) place();
  });
  hide();
}

// The bar is made with its first message: most windows never show one, and
// a start should not lay out a bar nobody sees.
void InWindowMessenger::ensureBuilt() {
  if (m_text) return;
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#snack-bar { background: #323232; border-radius: 6px; }"
                               "#snack-bar QLabel { color: #FFFFFF; }"
                               "#snack-bar QPushButton { color: #16E0C8; background: transparent; border: none; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 8, 10);
  m_text = new QLabel;
  m_text->setObjectName(QStringLiteral("snack-bar-text"));
  m_text->setTextFormat(Qt::PlainText);  // texts often come from the server
  m_text->setWordWrap(true);
  m_action = new QPushButton;
  m_action->setObjectName(QStringLiteral("snack-bar-action"));
  m_dismiss = new QPushButton(QStringLiteral("✕"));
  m_dismiss->setObjectName(QStringLiteral("snack-bar-dismiss"));
  row->addWidget(m_text, 1);
  row->addWidget(m_action);
  row->addWidget(m_dismiss);
  connect(m_action, &QPushButton::clicked, this, [this] {
    auto action = m_current;
    removeAll();
    if (action && action->onPressed) action->onPressed();
  });
  connect(m_dismiss, &QPushButton::clicked, this, &InWindowMessenger::removeAll);
}

void InWindowMessenger::showMessage(const QString& text, const std::optional<SnackBarAction>& action, Millis duration,
                                    bool timed) {
  ensureBuilt();
  m_hideTimer.cancel();
  m_current = action;
  m_duration = duration;
  m_text->setText(text);
  m_action->setVisible(action.has_value());
  m_action->setText(action ? action->label : QString());
  m_dismiss->setVisible(action.has_value());
  // The reader says what the cross does, not the glyph.
  const QString close = AppLocalizations::of(this).text(tx::commonClose);
  m_dismiss->setAccessibleName(close);
  m_dismiss->setToolTip(close);
  m_showing = true;
  place();
  show();
  raise();
  HalvixAccessibility::announce(this, text);
  if (!action || timed) {
    m_hideTimer = Clock::instance().startTimer(duration, false, this, [this] { removeAll(); });
  }
}

void InWindowMessenger::removeAll() {
  m_hideTimer.cancel();
  m_current.reset();
  m_showing = false;
  hide();
}

QString InWindowMessenger::text() const { return m_showing ? m_text->text() : QString(); }

bool InWindowMessenger::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == parentWidget() || watched == m_area) && event->type() == QEvent::Resize && m_showing) place();
  return QWidget::eventFilter(watched, event);
}

bool InWindowMessenger::focusNextPrevChild(bool next) {
  return AppLayer::focusAlongStops(this, next) || QWidget::focusNextPrevChild(next);
}

void InWindowMessenger::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  if (QWidget* area = HalvixSnackbar::dockArea(window); area != m_area) {
    if (m_area) m_area->removeEventFilter(this);
    m_area = area;
    if (m_area) m_area->installEventFilter(this);
  }
  if (m_follow) m_follow();
  // Over the pages at the foot of the part they lie in, which keep their
  // place under it; above the bottom bar, a call's controls, a sheet and the
  // control that has the keyboard.
  setGeometry(HalvixSnackbar::placeIn(window, this, 560, [this](int) { return sizeHint().height(); }));
}
