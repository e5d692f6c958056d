/*
 * Loads the connected people, filters and selects them, and delivers one shared payload to each
 * selected person in turn. load() fills the list that visibleUsers() filters and that send() takes
 * its targets from. send() connects the hub through ensureDms(), then runs sendTo() for one person
 * at a time and sorts the outcome into reached and failed. load() and send() hold a QPointer and a
 * SessionGuard across their waits and stop when either no longer holds, before they touch members
 * again.
 */
#include "features/sharing/presentation/controller/share_to_user_controller.h"

#include "core/app_root/account_session.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/attachment_upload_service.h"
#include "features/messages/data/chat_attachment.h"
#include "l10n/keys/comm.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// The name the people are ordered by: the display name, lowered. Most names
// are ASCII letters, lowered here in the one string the name is made in;
// a name with any other character is lowered by Qt's tables.
QString orderKey(const ConnectionUser& user) {
  QString key = user.displayName();
  // The non-const data() gives this string a buffer of its own, so lowering in place changes no
  // other copy.
  char16_t* at = reinterpret_cast<char16_t*>(key.data());
  for (qsizetype i = 0; i < key.size(); ++i) {
    const char16_t c = at[i];
    // Letters already lowered are unaffected by a second lowering: "ANÉ" is "anÉ" when it gets
    // here and leaves as "ané".
    if (c >= 0x80) return std::move(key).toLower();
    if (c >= u'A' && c <= u'Z') at[i] = char16_t(c + (u'a' - u'A'));
  }
  return key;
}

}  // namespace

// The caption is read from m_payload, since the parameter has been moved from by then. This needs
// m_payload to stay declared before m_caption.
ShareToUserController::ShareToUserController(SharedPayload payload, QObject* parent)
    : QObject(parent), m_payload(std::move(payload)), m_caption(m_payload.combinedText()) {}

ShareToUserController::~ShareToUserController() {
  // The page is going: nobody can send these copies any more.
  SharedIntentService::cleanUp(m_payload);
}

QList<ConnectionUser> ShareToUserController::visibleUsers() const {
  const QString q = m_query.trimmed().toLower();
  if (q.isEmpty()) return m_users;
  QList<ConnectionUser> out;
  for (const ConnectionUser& u : m_users) {
    // The fields are joined with a space, so a query can also match across the end of one and the
    // start of the next. A missing field adds an empty string.
    const QString hay =
        QStringList{u.displayName(), u.accountName.value_or(QString()), u.email.value_or(QString())}.join(u' ').toLower();
    if (hay.contains(q)) out.append(u);
  }
  return out;
}

void ShareToUserController::setQuery(const QString& query) {
  if (query == m_query) return;
  m_query = query;
  Q_EMIT changed();
}

void ShareToUserController::toggle(const QString& userId) {
  // remove() reports whether the id was there, so a selected id is dropped and an unselected one
  // added with no separate lookup.
  if (!m_selected.remove(userId)) m_selected.insert(userId);
  Q_EMIT changed();
}

QCoro::Task<> ShareToUserController::load() {
  QPointer<ShareToUserController> self(this);
  const SessionGuard account;
  QList<ConnectionUser> users;
  try {
    const QString kind = QStringLiteral("connected");
    QList<ConnectionListItem> items = co_await ConnectionsApi::list(kind);
    // Each person once, the first time they come; then by name, each lowered
    // once, the people moved (not copied) into their order.
    QSet<QString> seen;
    seen.reserve(items.size());
    // Pairs each sort key with the person's index in items, so that sorting moves small pairs and
    // not whole users.
    std::vector<std::pair<QString, qsizetype>> order;
    order.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
      const QString& id = items[i].user.userId;
      if (id.isEmpty()) continue;
      // An unchanged size after the insert means the id was already seen; the first entry for a
      // person wins.
      const qsizetype before = seen.size();
      seen.insert(id);
      if (seen.size() == before) continue;
      order.emplace_back(orderKey(items[i].user), i);
    }
    // Equal keys keep the order in which the people arrived, so "Ann" and "ANN" don't swap places
    // between loads of the same list.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    users.reserve(qsizetype(order.size()));
    // Each index occurs once in order, so no user is moved from twice.
    for (const auto& entry : order) users.append(std::move(items[entry.second].user));
  } catch (...) {
    // users is still empty after a failed request, so the page ends its loading state with nobody
    // listed.
    AppErrors::reportCaught(QStringLiteral("share.load_people"));
  }
  if (!self || !account) co_return;
  m_users = std::move(users);
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<bool> ShareToUserController::ensureDms() {
  DMSSignalRService& hub = DMSSignalRService::instance();
  if (hub.connected()) co_return true;
  try {
    co_await hub.connect();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("share.hub_connect"));
  }
  // The hub's state decides, not the outcome of connect(): a caught failure gives false unless the
  // hub is connected by now.
  co_return DMSSignalRService::instance().connected();
}

// Both arguments are taken by value, so the coroutine owns them through its waits. An exception
// from here marks this person as failed in send().
QCoro::Task<> ShareToUserController::sendTo(QString userId, QString caption) {
  DMSSignalRService& hub = DMSSignalRService::instance();
  const QList<SharedItem> files = m_payload.files();
  if (files.isEmpty()) {
    QString text = caption;
    // Without a caption the shared texts themselves are sent, one per line: "a" and "b" become a
    // single message of two lines.
    if (text.isEmpty()) {
      QStringList parts;
      for (const SharedItem& t : m_payload.texts()) parts.append(*t.text);
      text = parts.join(QLatin1Char('\n')).trimmed();
    }
    if (!text.trimmed().isEmpty()) {
      const QString trimmed = text.trimmed();
      co_await hub.sendText(userId, trimmed);
    }
    co_return;
  }
  bool first = true;
  for (const SharedItem& file : files) {
    if (!QFileInfo::exists(*file.path)) throw std::runtime_error("a shared copy is gone");
    AttachmentUpload upload;
    upload.localPath = *file.path;
    // A missing name and an empty one both become "shared", so the upload has a file name and the
    // kind can be inferred from it and the type.
    upload.fileName = file.name.value_or(QString()).isEmpty() ? QStringLiteral("shared") : *file.name;
    upload.mimeType = file.mimeType.value_or(QStringLiteral("application/octet-stream"));
    upload.kind = inferChatAttachmentKind(upload.fileName, upload.mimeType);
    upload.peerUserId = userId;
    const ChatAttachment sent = co_await AttachmentUploadService::upload(std::move(upload));
    const QString wire = sent.toWireJson();
    // With three files the caption goes out with the first and the other two carry an empty one.
    const QString thisCaption = first ? caption : QString();
    co_await hub.sendAttachment(userId, wire, thisCaption);
    first = false;
  }
}

QCoro::Task<> ShareToUserController::send() {
  if (m_selected.isEmpty() || m_sending) co_return;
  QList<ConnectionUser> targets;
  // Targets follow the order of m_users, and a selected id that is no longer in the list is
  // dropped.
  for (const ConnectionUser& u : m_users)
    if (m_selected.contains(u.userId)) targets.append(u);
  if (targets.isEmpty()) co_return;
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  const QString caption = m_caption.trimmed();
  if (m_payload.files().isEmpty() && caption.isEmpty() && m_payload.combinedText().isEmpty()) {
    Q_EMIT message(t.text(tx::commShareNothingToSend));
    co_return;
  }
  QPointer<ShareToUserController> self(this);
  const SessionGuard account;
  // Set before the first wait, so a second send() returns at the top while this one runs.
  m_sending = true;
  Q_EMIT changed();
  const bool connected = co_await ensureDms();
  if (!self || !account) co_return;
  if (!connected) {
    m_sending = false;
    Q_EMIT changed();
    Q_EMIT message(t.text(tx::commShareNotConnected));
    co_return;
  }
  QList<ConnectionUser> failed;
  QString firstReached;
  for (const ConnectionUser& target : targets) {
    try {
      co_await sendTo(target.userId, caption);
      if (firstReached.isEmpty()) firstReached = target.userId;
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("share.send_target"));
      failed.append(target);
    }
    // Checked after a failure as well as a success, because the next round calls sendTo() on this
    // object.
    if (!self || !account) co_return;
  }
  m_sending = false;
  const AppLocalizations& now = AppLocalizationScope::instance().current();
  if (failed.isEmpty()) {
    SharedIntentService::cleanUp(m_payload);
    Q_EMIT changed();
    Q_EMIT message(now.text(tx::commShareSharedResult, static_cast<int>(targets.size())));
    Q_EMIT finished(firstReached);
    co_return;
  }
  // The failed people stay selected for a retry, with the copies kept.
  m_selected.clear();
  QStringList names;
  for (const ConnectionUser& u : failed) {
    m_selected.insert(u.userId);
    names.append(u.displayName());
  }
  Q_EMIT changed();
  // With five targets and two failures the partial message gets 3, 5 and the two names.
  if (failed.size() == targets.size()) {
    Q_EMIT message(now.text(tx::commShareCouldNotSend));
  } else {
    Q_EMIT message(now.text(tx::commShareSharedPartial, static_cast<int>(targets.size() - failed.size()),
                                              static_cast<int>(targets.size()), names.join(QStringLiteral(", "))));
  }
}
