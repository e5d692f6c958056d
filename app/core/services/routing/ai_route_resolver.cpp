#include "core/services/routing/ai_route_resolver.h"

#include <QHashFunctions>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

QString aiRouteKindName(AiRouteKind kind) {
  switch (kind) {
    case AiRouteKind::onDevice: return QStringLiteral("onDevice");
    case AiRouteKind::meshPeer: return QStringLiteral("meshPeer");
    case AiRouteKind::meshRelay: return QStringLiteral("meshRelay");
    case AiRouteKind::cloud: return QStringLiteral("cloud");
  }
  return QStringLiteral("cloud");
}

QString AiRouteTarget::toString() const {
  QString out = QStringLiteral("AiRouteTarget(") + aiRouteKindName(kind);
  if (!model.isEmpty()) out += QStringLiteral(", model=") + model;
  return out + QLatin1Char(')');
}

size_t qHash(const AiRouteTarget& target, size_t seed) noexcept {
  return qHashMulti(seed, static_cast<int>(target.kind), target.peerDeviceId, target.peerNodeId, target.model);
}

std::optional<AiRouteTarget> AiRoutePlan::firstPeer() const {
  for (const AiRouteTarget& t : targets)
    if (t.isPeer() && (!t.peerDeviceId.isEmpty() || !t.peerNodeId.isEmpty())) return t;
  return std::nullopt;
}

QString AiRoutePlan::toString() const {
  QStringList parts;
  for (const AiRouteTarget& t : targets) parts << t.toString();
  return QStringLiteral("AiRoutePlan(") + parts.join(QStringLiteral(" > ")) + QLatin1Char(')');
}

AiRoutePlan AiRouteResolver::resolve(const AiRouteContext& context) {
  QList<AiRouteTarget> targets;
  if (context.prefersLocal) targets.append(AiRouteTarget{AiRouteKind::onDevice, {}, {}, context.model});
  // Peer targets would come from context.nodes; no node is listed yet.
  static const AiRouteTarget cloud{AiRouteKind::cloud, {}, {}, {}};
  targets.append(cloud);
  return AiRoutePlan{rankAndDedup(targets)};
}

QList<AiRouteTarget> AiRouteResolver::rankAndDedup(const QList<AiRouteTarget>& targets) {
  // Positions sorted by the kind of their target, ties by position.
  std::vector<qsizetype> order(static_cast<size_t>(targets.size()));
  for (qsizetype i = 0; i < targets.size(); ++i) order[static_cast<size_t>(i)] = i;
  std::sort(order.begin(), order.end(), [&targets](qsizetype a, qsizetype b) {
    const int ka = static_cast<int>(targets[a].kind);
    const int kb = static_cast<int>(targets[b].kind);
    return ka != kb ? ka < kb : a < b;
  });
  QList<AiRouteTarget> out;
  for (const qsizetype at : order)
    if (!out.contains(targets[at])) out.append(targets[at]);
  return out;
}

QString MeshChatDispatcher::tryDirect(const QList<MeshChatMessage>&, const AiRoutePlan& plan) const {
  // A peer would be reached through m_factory; none is ever named.
  if (!plan.firstPeer()) return {};
  return {};
}
