/*
 * Finds a strip's address, reads its sockets and switches them, emitting changed() when the page
 * has something new to show. init() consults the device records if the address is missing, then
 * runs load(). load() and toggle() both go through stripUrl() and stripRequest(), so the same
 * address rule and limits hold for reading and switching. The object can be destroyed while a
 * coroutine waits, so each one keeps a QPointer to it and tests that before touching members
 * again.
 */
#include "features/extension/presentation/controller/extension_detail_controller.h"

#include "core/services/lan/lan_device_client.h"
#include "core/services/lan/lan_http.h"
#include "core/shared/models/extension_model.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/display_names.h"
#include "features/extension/data/extension_records.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcExtension, "halvix.extension")

LanHttpRequest stripRequest(const QUrl& url) {
  LanHttpRequest request;
  request.url = url;
  request.firstByte = ExtensionDetailController::exchangeLimit;
  request.afterFirstByte = ExtensionDetailController::exchangeLimit;
  // The limit on the whole exchange is the one that caps the wait: a strip that starts answering
  // after 4 s has 1 s left, not another 5.
  request.whole = ExtensionDetailController::exchangeLimit;
  request.maxAnswerBytes = ExtensionDetailController::maxAnswerBytes;
  return request;
}

}  // namespace

ExtensionDetailController::ExtensionDetailController(const QVariant& arguments, QObject* parent) : QObject(parent) {
  // Without arguments the map is empty, and so are all three members.
  const QVariantMap map = arguments.toMap();
  m_deviceId = map.value(QStringLiteral("deviceId")).toString();
  m_localIP = map.value(QStringLiteral("localIP")).toString();
  m_name = cleanNameOr(QJsonValue::fromVariant(map.value(QStringLiteral("deviceName"))));
}

std::optional<QUrl> ExtensionDetailController::stripUrl(const QString& localIP, const QString& path) {
  // Host and port only, from their parts: a "/", "@", "?", "#" or a scheme
  // in the address could otherwise move the request elsewhere.
  std::optional<QUrl> url = LanDeviceClient::pingUrl(localIP);
  if (!url) return std::nullopt;
  url->setPath(path);
  return url;
}

QCoro::Task<> ExtensionDetailController::readRecords() {
  QPointer<ExtensionDetailController> self(this);
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    const QString userId = session.userId.value_or(QString());
    // No signed-in user means no lookup; the address stays empty and load() reports noAddress.
    if (userId.isEmpty()) co_return;
    const QList<QJsonObject> records = co_await ExtensionRecords::byUser(userId);
    if (!self) co_return;
    for (const QJsonObject& r : records) {
      const ExtensionModel model = ExtensionModel::fromMap(r);
      if (model.deviceId != m_deviceId) continue;
      // Overwrites without a test because init() calls this only while the address is empty. The
      // name may have come with the route, so it is kept if set.
      if (model.localIP) m_localIP = model.localIP->trimmed();
      if (m_name.isEmpty()) m_name = cleanName(model.deviceName).value_or(QString());
      break;
    }
  } catch (...) {
    // Without the record there is no address: the load shows the connection error.
    co_return;
  }
}

QCoro::Task<> ExtensionDetailController::init() {
  QPointer<ExtensionDetailController> self(this);
  // A route that brings the address skips the records, so a name it left out stays empty and the
  // page shows its general title.
  if (m_localIP.isEmpty() && !m_deviceId.isEmpty()) {
    co_await readRecords();
    // readRecords() also returns normally when the controller is gone, so its return alone does
    // not prove that members can be used.
    if (!self) co_return;
    Q_EMIT changed();
  }
  co_await load();
}

QCoro::Task<> ExtensionDetailController::load() {
  QPointer<ExtensionDetailController> self(this);
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  const std::optional<QUrl> url = stripUrl(m_localIP, QStringLiteral("/socket"));
  if (!url) {
    // Tells the two refusals apart: an address of nothing but spaces gives noAddress, other
    // refused text gives notLocal.
    m_error = m_localIP.trimmed().isEmpty() ? Failure::noAddress : Failure::notLocal;
    m_loading = false;
    Q_EMIT changed();
    co_return;
  }
  // The outcome stays in locals until `self` has been tested; no member is written from inside the
  // try block.
  std::optional<QString> failure;
  QList<StripSocket> sockets;
  try {
    LanHttpRequest request = stripRequest(*url);
    const LanHttpAnswer answer = co_await LanHttp::get(std::move(request));
    // The status is not examined: the body says whether it is a socket list.
    sockets = StripSocket::listFrom(answer.body);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  // On failure m_sockets keeps its earlier content, so readers have to look at error() before
  // sockets().
  if (failure) {
    qCWarning(lcExtension).noquote() << "the power strip's sockets could not be read:" << *failure;
    m_error = Failure::unreachable;
  } else
    m_sockets = std::move(sockets);
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> ExtensionDetailController::toggle(int index, bool wanted) {
  QPointer<ExtensionDetailController> self(this);
  if (index < 0 || index >= m_sockets.size()) co_return;
  m_sockets[index].status = wanted;
  // A copy, since a load() that ends during the wait replaces m_sockets and would invalidate a
  // reference into it.
  const StripSocket socket = m_sockets[index];
  const quint64 number = ++m_toggleNumbers[socket.socketId];
  Q_EMIT changed();

  bool ok = false;
  if (const std::optional<QUrl> url = stripUrl(m_localIP, QStringLiteral("/status"))) {
    try {
      LanHttpRequest request = stripRequest(*url);
      request.headers = {{"Content-Type", "application/json"}};
      request.body = socket.statusBody(wanted);
      const LanHttpAnswer answer = co_await LanHttp::post(std::move(request));
      ok = answer.status >= 200 && answer.status <= 299;
    } catch (const std::exception&) {
      // A strip that does not answer in time or refuses: the switch goes back below.
      ok = false;
    }
  }
  // Switching on takes number 1 and switching off again number 2. If request 1 then fails, the
  // stored 2 differs from 1 and the switch is left alone.
  if (!self || m_toggleNumbers.value(socket.socketId) != number) co_return;
  if (ok) co_return;
  // Found by id, not by index: the list may have been replaced during the wait, and the index
  // could now mean another socket.
  for (StripSocket& s : m_sockets)
    if (s.socketId == socket.socketId) s.status = !wanted;
  Q_EMIT changed();
}
