#pragma once

// The company runtime's records as the client keeps them: the signed-in
// user's view of the company, its plan and usage, dedicated servers,
// members, phone lines and outbound call requests. Read leniently: missing or
// mistyped scalars take their defaults; only a "tenant", "package" or
// "usage" that is present and not an object fails the read.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <stdexcept>

enum class CompanyRole { owner, admin, operator_, viewer };
enum class ServerState { registered, provisioning, active, suspended };
enum class MemberStatus { active, invited, removed };
enum class OutboundStatus { draft, launched, completed, failed };
enum class CallDelivery { push, softphone, sip };
enum class CallMode { announcement, conversational };

// Wire texts are read trimmed and lower-cased; the names are what is sent.
namespace CompanyWire {
CompanyRole roleFromWire(const QString& text);
ServerState serverStateFromWire(const QString& text);
MemberStatus memberStatusFromWire(const QString& text);
OutboundStatus outboundStatusFromWire(const QString& text);
CallDelivery deliveryFromWire(const QString& text);
CallMode modeFromWire(const QString& text);

QString name(CompanyRole role);
QString name(ServerState state);
QString name(MemberStatus status);
QString name(OutboundStatus status);
QString name(CallDelivery delivery);
QString name(CallMode mode);
}  // namespace CompanyWire

// A present "tenant", "package" or "usage" that is not an object.
class CompanyRecordTypeError : public std::runtime_error {
public:
  explicit CompanyRecordTypeError(const QString& key);
};

// The lenient readers every company record is built on.
namespace CompanyJson {
using Keys = std::initializer_list<const char*>;
// The first present, non-null value whose text form is not empty, as that
// text (5 gives "5", true gives "true"; nothing is trimmed).
QString str(const QJsonObject& json, Keys keys, const QString& fallback = QString());
std::optional<QString> strOrNull(const QJsonObject& json, Keys keys);
// A list's elements in text form, empty texts left out; anything else: empty.
QStringList strList(const QJsonValue& value);
// A present null ends the search with `whenNull`; numbers are truncated;
// texts parse as an integer, else as a decimal truncated, else the next key.
std::optional<qint64> intOrNull(const QJsonObject& json, Keys keys, std::optional<qint64> whenNull = std::nullopt);
// Numbers as they are, texts parsed as decimals; 0 when no key gives one.
double toDouble(const QJsonObject& json, Keys keys);
// The text form the readers judge a value by.
QString textOf(const QJsonValue& value);
// The object under the first present key; none when no key is present.
// Throws CompanyRecordTypeError when the value there is not an object.
std::optional<QJsonObject> objectAt(const QJsonObject& json, Keys keys);
}  // namespace CompanyJson

struct CompanyMe {
  QString tenantId;
  QString displayName = QStringLiteral("Company");
  QString type = QStringLiteral("company");
  QString tier;
  QList<CompanyRole> roles;

  static CompanyMe fromJson(const QJsonObject& json);
  bool isCompany() const { return type.toLower() == QLatin1String("company"); }
  // Ranked: the highest of the user's roles; viewer when none.
  CompanyRole myTopRole() const;
  bool canManageMembers() const;
  bool operator==(const CompanyMe&) const = default;
};

struct CompanyPackage {
  QString tier;
  double priceMonthlyGBP = 0;
  QStringList features;
  std::optional<qint64> maxMembers;
  std::optional<qint64> maxServers;

  static CompanyPackage fromJson(const QJsonObject& json);
  bool operator==(const CompanyPackage&) const = default;
};

struct CompanyUsage {
  qint64 used = 0;
  std::optional<qint64> cap;

  static CompanyUsage fromJson(const QJsonObject& json);
  // used / cap clamped to 0..1; 0 without a positive cap.
  double fraction() const;
  bool operator==(const CompanyUsage&) const = default;
};

struct CompanyPlan {
  QString tier;
  CompanyPackage package;
  CompanyUsage usage;

  static CompanyPlan fromJson(const QJsonObject& json);
  CompanyPlan copyWith(std::optional<QString> tier = std::nullopt, std::optional<CompanyPackage> package = std::nullopt,
                       std::optional<CompanyUsage> usage = std::nullopt) const;
  bool operator==(const CompanyPlan&) const = default;
};

struct CompanyServer {
  QString id;
  QString label = QStringLiteral("server");
  QString endpoint;
  std::optional<QString> region;
  qint64 capacity = 0;
  ServerState state = ServerState::registered;

  static CompanyServer fromJson(const QJsonObject& json);
  CompanyServer copyWith(std::optional<ServerState> state = std::nullopt) const;
  bool operator==(const CompanyServer&) const = default;
};

struct Member {
  QString userId;
  QList<CompanyRole> roles{CompanyRole::viewer};
  MemberStatus status = MemberStatus::invited;
  std::optional<QString> invitedBy;

  static Member fromJson(const QJsonObject& json);
  Member copyWith(std::optional<QList<CompanyRole>> roles = std::nullopt,
                  std::optional<MemberStatus> status = std::nullopt) const;
  // The first role as listed (no ranking); viewer when there is none.
  CompanyRole primaryRole() const;
  bool operator==(const Member&) const = default;
};

struct Landline {
  QString id;
  QString label = QStringLiteral("Line");
  std::optional<QString> number;
  std::optional<QString> sipUri;
  CallDelivery kind = CallDelivery::push;

  static Landline fromJson(const QJsonObject& json);
  bool operator==(const Landline&) const = default;
};

// One number to call. Not `CallTarget`: the assistant's call target
// (core/voice_assist) has that name, and two classes of one name in one program
// share their inline code, so one of them reads the other's fields.
struct CompanyCallTarget {
  QString number;
  std::optional<QString> name;
  std::optional<QString> data;

  static CompanyCallTarget fromJson(const QJsonObject& json);
  CompanyCallTarget copyWith(std::optional<QString> number = std::nullopt,
                             std::optional<QString> name = std::nullopt,
                             std::optional<QString> data = std::nullopt) const;
  // "number" always; "name" and "data" only when not empty.
  QJsonObject toJson() const;
  bool operator==(const CompanyCallTarget&) const = default;
};

struct CallResult {
  QString number;
  QString state = QStringLiteral("pending");
  std::optional<QString> disposition;

  static CallResult fromJson(const QJsonObject& json);
  bool operator==(const CallResult&) const = default;
};

struct OutboundRequest {
  QString id;
  QString title = QStringLiteral("Call");
  QString intent;
  QString message;
  CallMode mode = CallMode::announcement;
  std::optional<QString> fromConnectorId;
  QList<CompanyCallTarget> targets;
  CallDelivery delivery = CallDelivery::push;
  OutboundStatus status = OutboundStatus::draft;
  QList<CallResult> results;
  std::optional<QString> createdAt;

  static OutboundRequest fromJson(const QJsonObject& json);
  int targetCount() const { return int(targets.size()); }
  bool operator==(const OutboundRequest&) const = default;
};
