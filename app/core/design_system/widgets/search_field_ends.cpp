/*
 * Puts a lens and a clear button inside a line edit and keeps them at the window's two sides. Text
 * changes, resizes, direction changes and reparenting lead to place(), which works out both
 * rectangles afresh from the parent's direction. The event filter sits on the field and on its
 * current parent, and watchParent() moves it when the parent changes.
 */
#include "core/design_system/widgets/search_field_ends.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "l10n/keys/common.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

SearchFieldEnds::SearchFieldEnds(QLineEdit* field, QLabel* lens, int inset, int gap)
    : QObject(field), m_field(field), m_lens(lens), m_inset(inset) {
  m_clear = new QToolButton(field);
  m_clear->setObjectName(field->objectName() + QStringLiteral("-clear"));
  m_clear->setAutoRaise(true);
  m_clear->setFocusPolicy(Qt::NoFocus);
  m_clear->setCursor(Qt::ArrowCursor);
  m_clear->setIconSize(QSize(icon - 2, icon - 2));
  m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
  connect(m_clear, &QToolButton::clicked, field, [field] {
    field->clear();
    field->setFocus();
  });
  const auto name = [this] {
    const QString clear = HalvixTexts::current().text(tx::commonClear);
    m_clear->setToolTip(clear);
    m_clear->setAccessibleName(clear);
  };
  name();
  connect(&HalvixTexts::instance(), &HalvixTexts::changed, m_clear, name);
  HalvixContext::onThemeChanged(m_clear, [this] {
    m_clear->setIcon(m_field->style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, m_field));
  });
  connect(field, &QLineEdit::textChanged, this, [this] { place(); });
  field->setTextMargins(icon + gap, 0, icon + gap, 0);
  field->installEventFilter(this);
  watchParent();
  place();
}

bool SearchFieldEnds::eventFilter(QObject* watched, QEvent* event) {
  // The filter moves to the new parent before place() reads that parent's direction.
  if (watched == m_field && event->type() == QEvent::ParentChange) watchParent();
  if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::ParentChange)
    place();
  // Returning false lets the field and its parent still handle the event themselves.
  return false;
}

void SearchFieldEnds::watchParent() {
  if (m_parent == m_field->parentWidget()) return;
  if (m_parent) m_parent->removeEventFilter(this);
  m_parent = m_field->parentWidget();
  if (m_parent) m_parent->installEventFilter(this);
}

void SearchFieldEnds::place() {
  const QWidget* parent = m_field->parentWidget();
  const Qt::LayoutDirection window = parent ? parent->layoutDirection() : QGuiApplication::layoutDirection();
  const QRect r = m_field->rect();
  const int top = (r.height() - icon) / 2;
  if (m_lens) m_lens->setGeometry(QStyle::visualRect(window, r, QRect(m_inset, top, icon, icon)));
  // With a 200 by 36 field and an inset of 10, top is 9 and the button's x is 200 - 10 - 18 = 172;
  // right to left, visualRect mirrors it to 10.
  m_clear->setGeometry(QStyle::visualRect(window, r, QRect(r.width() - m_inset - icon, top, icon, icon)));
  m_clear->setVisible(!m_field->text().isEmpty());
}
