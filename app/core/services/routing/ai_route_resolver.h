#pragma once

// Where an AI turn can run, as an ordered plan of targets. The mesh of the
// account's other AI-serving devices is part of the model, but nothing
// lists a node yet: the directory stays empty, no peer target is made and
// a plan is this computer's engine and the cloud, or the cloud alone.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

enum class AiPrivacyMode { standard };
enum class MeshCapability { llm };
// Declared in order of preference: a plan is ranked by it.
enum class AiRouteKind { onDevice, meshPeer, meshRelay, cloud };

QString aiRouteKindName(AiRouteKind kind);

// A node of the mesh as a directory lists it. No field is read yet.
struct MeshNodeInfo {};

struct AiRouteTarget {
  AiRouteKind kind = AiRouteKind::cloud;
  // Empty when not set.
  QString peerDeviceId;
  QString peerNodeId;
  QString model;

  bool isPeer() const { return kind == AiRouteKind::meshPeer || kind == AiRouteKind::meshRelay; }
  // "AiRouteTarget(onDevice, model=llama3)", "AiRouteTarget(cloud)".
  QString toString() const;
  friend bool operator==(const AiRouteTarget&, const AiRouteTarget&) = default;
};

size_t qHash(const AiRouteTarget& target, size_t seed = 0) noexcept;

struct AiRoutePlan {
  QList<AiRouteTarget> targets;  // most preferred first

  bool isEmpty() const { return targets.isEmpty(); }
  bool isNotEmpty() const { return !targets.isEmpty(); }
  // The first target that names a peer; none in this build.
  std::optional<AiRouteTarget> firstPeer() const;
  // "AiRoutePlan(AiRouteTarget(onDevice) > AiRouteTarget(cloud))".
  QString toString() const;
};

struct AiRouteContext {
  AiPrivacyMode privacy = AiPrivacyMode::standard;
  bool prefersLocal = false;
  QList<MeshNodeInfo> nodes;
  MeshCapability capability = MeshCapability::llm;
  QString model;  // empty: none
};

class AiRouteResolver {
public:
  static AiRoutePlan resolve(const AiRouteContext& context);
  // Stable by kind, then each target at its first place only.
  static QList<AiRouteTarget> rankAndDedup(const QList<AiRouteTarget>& targets);
};

class MeshNodeDirectory {
public:
  virtual ~MeshNodeDirectory() = default;
  virtual QList<MeshNodeInfo> availableNodes() const = 0;
};

class InMemoryMeshNodeDirectory final : public MeshNodeDirectory {
public:
  explicit InMemoryMeshNodeDirectory(QList<MeshNodeInfo> nodes = {}) : m_nodes(std::move(nodes)) {}
  QList<MeshNodeInfo> availableNodes() const override { return m_nodes; }

private:
  QList<MeshNodeInfo> m_nodes;
};

// One message of a conversation handed to a peer.
struct MeshChatMessage {
  QString role;
  QString content;
};

// A conversation with a peer's AI.
class MeshPeerClient {
public:
  virtual ~MeshPeerClient() = default;
};

class MeshChatDispatcher {
public:
  using Factory = std::function<std::unique_ptr<MeshPeerClient>(const QString& hostDeviceId)>;
  explicit MeshChatDispatcher(Factory factory = {}) : m_factory(std::move(factory)) {}
  // Empty: no peer answers in this build, and nothing is sent.
  QString tryDirect(const QList<MeshChatMessage>& messages, const AiRoutePlan& plan) const;

private:
  Factory m_factory;
};
