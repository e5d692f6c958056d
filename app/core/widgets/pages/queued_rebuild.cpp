/*
 * Gathers change signals, the page's direction events and direct calls into one posted rebuild,
 * with a flag that drops further requests while one is waiting.
 */
#include "core/widgets/pages/queued_rebuild.h"

#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/i18n/app_localization_scope.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <utility>

QueuedRebuild::QueuedRebuild(QWidget* page, std::function<void()> rebuild)
    : QObject(page), m_page(page), m_rebuild(std::move(rebuild)) {
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { schedule(); });
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] { schedule(); });
  page->installEventFilter(this);
}

void QueuedRebuild::schedule() {
  if (m_queued) return;
  m_queued = true;
  // With this object as the context, Qt drops the posted call if the object is destroyed before it
  // runs.
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before the rebuild, so a request made while it runs queues another one instead of
    // being lost.
    m_queued = false;
    // The control the keyboard was on is made anew with the page: the new one takes it.
    const HalvixFocusKeeper keep(m_page);
    m_rebuild();
  }, Qt::QueuedConnection);
}

bool QueuedRebuild::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) schedule();
  return QObject::eventFilter(watched, event);
}
