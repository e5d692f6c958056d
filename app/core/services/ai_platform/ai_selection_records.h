#pragma once

// The server-side AI selection: the ordered hops (the active one, then the
// fallback chain) kept at "/AiSelection", and what "/AiSelection/available"
// says the user may put into that order. Every reader looks a key up in
// lower camel case, then with its first letter upper-cased, and takes any
// present scalar by its text form (5 reads "5").

#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

enum class ConnectionMode { managed, byo };

struct AiPlatformSelection {
  QString source = QStringLiteral("managed");
  std::optional<QString> providerId;
  std::optional<QString> modelId;
  std::optional<QString> accountId;
  bool useDeviceControl = true;

  // Any shape reads: what is missing or of the wrong kind takes its default.
  static AiPlatformSelection fromJson(const QJsonObject& json);
  static AiPlatformSelection managed(const QString& providerId, const QString& modelId);
  static AiPlatformSelection byo(const QString& providerId, const QString& modelId, const QString& accountId);
  ConnectionMode mode() const { return source == u"byo" ? ConnectionMode::byo : ConnectionMode::managed; }
  // The body of PUT "/AiSelection" for this one hop (no chain).
  OrderedJson toRequestBody() const;
};

struct AiSelectionModelOption {
  QString id;
  QString name;
  QString displayName;

  static AiSelectionModelOption fromJson(const QJsonObject& json);
  QString label() const;
};

struct AiSelectionEntry {
  QString source = QStringLiteral("managed");
  QString providerId;
  QString providerName;
  QList<AiSelectionModelOption> models;
  std::optional<QString> accountId;  // never empty

  static AiSelectionEntry fromJson(const QJsonObject& json);
  bool isManaged() const { return source == u"managed"; }
  bool isByo() const { return source == u"byo"; }
  // source::providerId::accountId, the last part empty without an account.
  QString key() const;
  static QString keyOf(const QString& source, const QString& providerId, const std::optional<QString>& accountId);
};

struct AiSelectionLocked {
  QString providerId;
  QString providerName;
  QString reason = QStringLiteral("needs_own_key");

  static AiSelectionLocked fromJson(const QJsonObject& json);
};

struct AiSelectionAvailability {
  QList<AiSelectionEntry> managed;
  QList<AiSelectionEntry> byo;
  QList<AiSelectionEntry> local;
  QList<AiSelectionLocked> locked;
  bool loaded = false;  // false: the empty availability of a failed read

  static AiSelectionAvailability fromJson(const QJsonObject& json);
  static const AiSelectionAvailability& empty();
  bool isEmpty() const { return managed.isEmpty() && byo.isEmpty() && local.isEmpty(); }
  QList<AiSelectionEntry> all() const;
  bool hasManaged() const { return !managed.isEmpty(); }
  // The reason of the first locked provider with this id, ignoring case.
  std::optional<QString> lockReasonFor(const QString& providerId) const;
};

struct PriorityHop {
  QString source;
  QString providerId;
  std::optional<QString> modelId;
  std::optional<QString> accountId;

  // source, providerId, modelId (null when missing), then accountId when set.
  OrderedJson toJson() const;
  QString key() const { return AiSelectionEntry::keyOf(source, providerId, accountId); }
  bool operator==(const PriorityHop&) const = default;
};

// The hops of the AI order, the active one first.
struct AiSelectionDetail {
  QList<PriorityHop> hops;
  bool useDeviceControl = true;
};

// The body of PUT "/AiSelection" for an ordered list: active, chain, useDeviceControl.
OrderedJson buildSelectionRequestBody(const QList<PriorityHop>& hops, bool useDeviceControl);

namespace AiSelectionRead {
// The value under `key`, else under its upper-cased form; undefined for neither or null.
QJsonValue field(const QJsonObject& json, const char* key);
// The text form of a present scalar; nullopt when missing, null, a list or a map.
std::optional<QString> text(const QJsonObject& json, const char* key);
// True when missing, the JSON true, or a text that lower-cased is "true".
bool trueUnlessSaidOtherwise(const QJsonValue& value);
}  // namespace AiSelectionRead
