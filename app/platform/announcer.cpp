/*
 * Turns a text into accessibility events on a one-pixel label that it keeps in the active window.
 * The label is reused from one announcement to the next and made anew when another window is
 * active.
 */
#include "platform/announcer.h"

#include "core/runtime/service_owner.h"
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace {

// A screen reader reads the name of an object that raises an alert; an
// invisible label on the active window carries the text.
class AccessibilityAnnouncer final : public Announcer {
public:
  void announce(const QString& text, Qt::LayoutDirection direction) override {
    if (text.isEmpty() || !QAccessible::isActive()) return;
    QWidget* window = QApplication::activeWindow();
    if (!window) return;
    // The window owns the label and deletes it with itself; the QPointer then reads null, so a new
    // label is made instead of a dangling one being used.
    if (!m_label || m_label->window() != window) {
      delete m_label;
      m_label = new QLabel(window);
      m_label->setObjectName(QStringLiteral("accessibility-announcement"));
      m_label->setTextFormat(Qt::PlainText);
      m_label->setFixedSize(1, 1);
      m_label->lower();
    }
    m_label->setLayoutDirection(direction);
    m_label->setText(text);
    m_label->setAccessibleName(text);
    // The name is set and its change told before the alert, so a reader answering the alert finds
    // the new text.
    QAccessibleEvent named(m_label.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(m_label.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }

private:
  QPointer<QLabel> m_label;
};

}  // namespace

Announcer& Announcer::instance() { return AppRoot::current().port<Announcer, AccessibilityAnnouncer>(); }

void Announcer::setInstance(std::unique_ptr<Announcer> announcer) { AppRoot::current().setPort(std::move(announcer)); }
