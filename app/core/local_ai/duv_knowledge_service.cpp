/*
 * Puts hub knowledge, and on request the account's device list, in front of a chat request.
 * groundRequest() drives everything: it checks the switch, loads the knowledge text, looks for an
 * earlier grounding message and only then asks liveDeviceContext(), which fetches both lists and
 * formats them with liveTextFrom(). Switches, knowledge and live text are cached in the session's
 * instance. Failures end in less grounding or none, not in an error for the caller.
 */
#include "core/local_ai/duv_knowledge_service.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QStringList>

#include <exception>
#include <stdexcept>

namespace {

// Gives the first key that holds a real value; null is passed over like a missing key, so
// {"deviceName": null, "DeviceName": "Lamp"} yields "Lamp". Undefined means no key matched, which
// keeps false, 0 and "" apart as found values.
QJsonValue duvFirst(const QJsonObject& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QJsonValue v = record.value(QLatin1String(key));
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

// The fallback covers only absent or null values: an empty string stays empty. Numbers are turned
// into text, so 7 becomes "7".
QString duvText(const QJsonObject& record, std::initializer_list<const char*> keys, const QString& fallback) {
  const QJsonValue v = duvFirst(record, keys);
  if (v.isUndefined()) return fallback;
  QString text = v.isString() ? v.toString() : v.toVariant().toString();
  return text.trimmed();
}

// Exactly the boolean true counts; a missing flag counts as alive.
bool duvAlive(const QJsonObject& record, std::initializer_list<const char*> keys) {
  const QJsonValue v = duvFirst(record, keys);
  if (v.isUndefined()) return true;
  return v.isBool() && v.toBool();
}

}  // namespace

DuvKnowledgeService::DuvKnowledgeService(AccountSession::Key)
    : m_knowledgePath(QStringLiteral(":/halvix/assets/local_ai/duv/hub_knowledge.md")),
      m_plugs([](QString userId) { return ApiClient::getExtensionsByUser(std::move(userId)); }),
      m_sensors([](QString userId) { return ApiClient::getTemperaturesByUser(std::move(userId)); }) {}

DuvKnowledgeService& DuvKnowledgeService::instance() { return AccountSession::current().get<DuvKnowledgeService>(); }

// Live text already cached stays in use until it expires; the new fetchers serve the next rebuild.
void DuvKnowledgeService::setFetchers(ListFetch plugs, ListFetch sensors) {
  m_plugs = std::move(plugs);
  m_sensors = std::move(sensors);
}

QCoro::Task<bool> DuvKnowledgeService::isEnabled() {
  // Read once and kept for the life of this object, so a later change of the preference is not
  // seen here. An unset preference means on.
  if (!m_enabled) m_enabled = Preferences::instance().getBool(QString::fromLatin1(groundingKey)).value_or(true);
  co_return bool(*m_enabled);
}

QCoro::Task<bool> DuvKnowledgeService::isLiveGroundingEnabled() {
  if (!m_liveEnabled)
    m_liveEnabled = Preferences::instance().getBool(QString::fromLatin1(liveGroundingKey)).value_or(true);
  co_return bool(*m_liveEnabled);
}

// Loaded once. A failed load is remembered as an empty text and not tried again, and
// groundRequest() then returns its requests unchanged. A path set after the first load has no
// effect.
QString DuvKnowledgeService::knowledge() {
  if (m_knowledge) return *m_knowledge;
  QFile file(m_knowledgePath);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug().noquote() << "[DUV] knowledge asset load failed:" << file.errorString();
    m_knowledge = QString();
    return {};
  }
  m_knowledge = QString::fromUtf8(file.readAll()).trimmed();
  return *m_knowledge;
}

QString DuvKnowledgeService::liveTextFrom(const QList<QJsonObject>& plugs, const QList<QJsonObject>& sensors) {
  if (plugs.isEmpty() && sensors.isEmpty()) return {};
  QStringList lines{QString::fromLatin1(devicesMarker), QStringLiteral("## User's paired devices (live, fetched from account)")};
  if (!plugs.isEmpty()) {
    lines << QString() << QStringLiteral("### Smart plugs / extension controllers");
    for (const QJsonObject& plug : plugs) {
      // A finished line reads "- Lamp (online): Left, Right"; the colon part is left out when no
      // socket has a name.
      QString line = QStringLiteral("- ") + duvText(plug, {"deviceName", "DeviceName"}, QStringLiteral("Device"));
      line += QStringLiteral(" (") +
              (duvAlive(plug, {"isAlive", "IsAlive"}) ? QStringLiteral("online") : QStringLiteral("offline")) + u')';
      QStringList sockets;
      const QJsonValue list = duvFirst(plug, {"sockets", "Sockets"});
      // toArray() gives an empty array for a missing or differently typed value, so such a plug is
      // listed without sockets.
      for (const QJsonValue& s : list.toArray()) {
        if (!s.isObject()) continue;
        const QString name = duvText(s.toObject(), {"name", "Name"}, QString());
        if (!name.isEmpty()) sockets << name;
      }
      if (!sockets.isEmpty()) line += QStringLiteral(": ") + sockets.join(QStringLiteral(", "));
      lines << line;
    }
  }
  if (!sensors.isEmpty()) {
    lines << QString() << QStringLiteral("### Climate / environment sensors");
    for (const QJsonObject& sensor : sensors) {
      const QString name =
          duvText(sensor, {"temperatureName", "TemperatureName", "name", "Name"}, QStringLiteral("Sensor"));
      QString state;
      if (!duvAlive(sensor, {"isAlive", "IsAlive", "isActive", "IsActive"})) {
        state = QStringLiteral("offline");
      } else {
        const QJsonValue t = duvFirst(sensor, {"lastTemperatureC", "LastTemperatureC"});
        // An online sensor without a reading just says "online"; a reading of 21.46 is shown as
        // "21.5°C".
        if (t.isUndefined()) {
          state = QStringLiteral("online");
        } else {
          // liveDeviceContext() catches this and uses an empty text, so one such reading drops the
          // whole list, plugs included.
          if (!t.isDouble()) throw std::runtime_error("temperature is not a number");
          state = QString::number(t.toDouble(), 'f', 1) + QStringLiteral("°C");
        }
      }
      lines << QStringLiteral("- ") + name + QStringLiteral(" (") + state + u')';
    }
  }
  return lines.join(u'\n').trimmed();
}

QCoro::Task<QString> DuvKnowledgeService::liveDeviceContext() {
  // Monotonic time keeps the cache age independent of changes to the system clock. It is taken
  // before the fetches, so their duration counts towards the age: text stamped 10000 is reused up
  // to 309999 and rebuilt at 310000.
  const qint64 now = Clock::instance().monotonicMs();
  if (m_liveText && now - m_liveBuiltAtMs < liveTextLifetime.count()) co_return QString(*m_liveText);
  // The service can be destroyed with its account while a fetch is suspended. Each resumption
  // therefore tests this before a member is touched; a new co_await here needs the same test after
  // it.
  const auto alive = m_alive.watch();
  QString text;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!alive) co_return QString();
    const QString userId = session.userId.value_or(QString()).trimmed();
    QList<QJsonObject> plugs;
    QList<QJsonObject> sensors;
    // Without a user id nothing is fetched and the text stays empty.
    if (!userId.isEmpty()) {
      try {
        plugs = co_await m_plugs(userId);
      } catch (...) {
        // A list that could not be fetched counts as empty: grounding never fails a request.
        plugs.clear();
      }
      if (!alive) co_return QString();
      try {
        sensors = co_await m_sensors(userId);
      } catch (...) {
        // A list that could not be fetched counts as empty: grounding never fails a request.
        sensors.clear();
      }
      if (!alive) co_return QString();
      text = liveTextFrom(plugs, sensors);
    }
  } catch (const std::exception& e) {
    if (!alive) co_return QString();
    qDebug().noquote() << "[DUV] live device grounding failed:" << e.what();
    text.clear();
  }
  // Empty results, including those left by failures, are cached like any other, so the fetches are
  // not repeated for each request while the entry is fresh.
  m_liveText = text;
  m_liveBuiltAtMs = now;
  co_return text;
}

QCoro::Task<QJsonValue> DuvKnowledgeService::groundRequest(QJsonValue request, bool withLiveDevices) {
  try {
    const bool enabled = co_await isEnabled();
    if (!enabled || !request.isObject()) co_return request;
    const QString text = knowledge();
    if (text.isEmpty()) co_return request;
    // The edits go into a copy, so the original request is still intact for the catch block to
    // return.
    QJsonObject copy = request.toObject();
    // A missing messages value, or one that is not an array, is replaced by a new array that will
    // hold just the grounding message.
    QJsonArray messages = copy.value(u"messages").isArray() ? copy.value(u"messages").toArray() : QJsonArray();
    for (const QJsonValue& m : messages) {
      if (!m.isObject()) continue;
      const QJsonObject msg = m.toObject();
      const QJsonValue content = msg.value(u"content");
      const QString contentText = content.isString() ? content.toString() : content.toVariant().toString();
      // Only a system message counts as earlier grounding; a user who quotes the marker does not
      // switch it off.
      if (msg.value(u"role").toString() == u"system" && contentText.contains(QLatin1String(knowledgeMarker)))
        co_return request;
    }
    QString live;
    if (withLiveDevices) {
      const bool liveOn = co_await isLiveGroundingEnabled();
      if (liveOn) live = co_await liveDeviceContext();
    }
    // The marker leads the text so that a second pass over the same request recognises it and adds
    // nothing. The device list follows the knowledge after a blank line.
    QString content = QString::fromLatin1(knowledgeMarker) + u'\n' + text;
    if (!live.isEmpty()) content += QStringLiteral("\n\n") + live;
    messages.prepend(QJsonObject{{"role", "system"}, {"content", content}});
    copy.insert(QStringLiteral("messages"), messages);
    co_return QJsonValue(copy);
  } catch (...) {
    co_return request;
  }
}
