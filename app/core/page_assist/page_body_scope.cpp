/*
 * Keeps the process-wide list of page bodies: a scope adds itself when built, removes itself when
 * destroyed, and lookups search the list by route.
 */
#include "core/page_assist/page_body_scope.h"

#include "core/page_assist/page_assist_process_state.h"
#include "core/runtime/service_owner.h"

#include <QList>

namespace {
QList<QPointer<PageBodyScope>>& liveScopes() {
  return PageAssistProcessState::instance().bodyScopes.get();
}
}  // namespace

PageBodyScope::PageBodyScope(QString route, QWidget* body) : QObject(body), m_route(std::move(route)), m_body(body) {
  setObjectName(QStringLiteral("page-body-scope"));
  liveScopes().append(this);
}

PageBodyScope::~PageBodyScope() {
  // A body can outlive the app root, and without a root there is no list to clean.
  if (!AppRoot::currentOrNull()) return;
  // QObject clears its QPointers only after this destructor, so this entry must be matched by
  // address.
  liveScopes().removeIf([this](const QPointer<PageBodyScope>& s) { return !s || s == this; });
}

QWidget* PageBodyScope::contextFor(const QString& route) {
  const auto& scopes = liveScopes();
  for (auto it = scopes.crbegin(); it != scopes.crend(); ++it)
    if (*it && (*it)->m_route == route && (*it)->m_body) return (*it)->m_body;
  return nullptr;
}

PageBodyScope* PageBodyScope::of(const QWidget* body) {
  return body ? body->findChild<PageBodyScope*>(QStringLiteral("page-body-scope"), Qt::FindDirectChildrenOnly) : nullptr;
}
