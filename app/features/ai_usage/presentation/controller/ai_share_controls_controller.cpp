/*
 * Keeps the state of a sharing page and carries out its actions through a local store for the
 * grants and a set of replaceable async functions for the backend. load() gathers policy, incoming
 * shares and models in locals and puts them on show together. Grant changes go through store(),
 * which takes over the policy the write returns and emits changed(); a notice then tells the
 * outcome. A coroutine here may outlive the controller, so a QPointer is checked before members
 * are touched after a wait. The static helpers turn grants and shares into display text.
 */
#include "features/ai_usage/presentation/controller/ai_share_controls_controller.h"

#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/utils/number_text.h"
#include "l10n/keys/ai.h"

#include <QLocale>
#include <QPointer>

#include <cmath>
#include <exception>

AiShareControlsPorts AiShareControlsPorts::backend() {
  AiShareControlsPorts p;
  p.incoming = [] { return AiProviderApi::sharedWithMe(); };
  p.models = []() -> QCoro::Task<QList<ShareableModel>> { co_return QList<ShareableModel>(); };
  p.useShared = [](QString shareId) -> QCoro::Task<bool> {
    // `change` and `provider` are named locals, so they live in the coroutine's frame until
    // saveConfig() has answered.
    AiProviderConfigChange change;
    change.sharedProviderId = shareId;
    const QString provider = QStringLiteral("shared");
    const bool ok = co_await AiProviderApi::saveConfig(provider, true, change);
    co_return ok;
  };
  p.share = [](QStringList emails) { return AiProviderApi::share(std::move(emails)); };
  return p;
}

AiShareControlsController::AiShareControlsController(AiShareStore store, AiShareControlsPorts ports, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_ports(std::move(ports)) {}

QCoro::Task<> AiShareControlsController::load() {
  QPointer<AiShareControlsController> self(this);
  m_loading = true;
  m_loadFailed = false;
  Q_EMIT changed();
  // Results are collected in locals first: a failure halfway leaves the former policy and lists in
  // place instead of a mix of old and new.
  AiSharePolicy policy;
  QList<SharedProvider> incoming;
  bool failed = false;
  try {
    policy = m_store.load();
    // The copy lives in this coroutine's frame, so the callable and anything it captured survive
    // the wait even if the controller, and m_ports with it, is destroyed.
    const auto fetch = m_ports.incoming;
    incoming = co_await fetch();
  } catch (const std::exception&) {
    failed = true;
  }
  if (!self) co_return;
  QList<ShareableModel> models;
  if (!failed) {
    try {
      const auto fetch = m_ports.models;
      models = co_await fetch();
    } catch (const std::exception&) {
      // Failing to list the models does not fail the load: the error is reported, and policy and
      // incoming shares still show beside an empty model list.
      AppErrors::reportCaught(QStringLiteral("ai_share_controls_controller.load"));
      models.clear();
    }
    if (!self) co_return;
  }
  m_loadFailed = failed;
  if (!failed) {
    m_policy = policy;
    m_incoming = incoming;
    m_models = models;
  }
  m_loading = false;
  Q_EMIT changed();
}

// The assignment happens only once `change` has returned, so a throwing write leaves m_policy as
// it was. Only AiShareStoreError becomes false; any other exception goes on to the caller.
bool AiShareControlsController::store(const std::function<AiSharePolicy()>& change) {
  try {
    m_policy = change();
    Q_EMIT changed();
    return true;
  } catch (const AiShareStoreError&) {
    // The page keeps what it showed; the preference may hold the change for
    // this run only, so the list is read again on the next load.
    return false;
  }
}

QCoro::Task<> AiShareControlsController::saveGrant(AiShareGrant grant, bool isNew) {
  QPointer<AiShareControlsController> self(this);
  if (!store([&] { return m_store.upsert(grant); })) {
    Q_EMIT notice(Notice::saveFailed, granteeName(grant));
    co_return;
  }
  // Emitted before the backend call, so the notice neither waits for that request nor depends on
  // its outcome.
  Q_EMIT notice(isNew ? Notice::sharedWith : Notice::updated, granteeName(grant));
  // A grant known only by user id has no address to announce, and an unset port is skipped.
  if (isNew && !grant.shareeEmail.isEmpty() && m_ports.share) {
    const auto share = m_ports.share;
    const QStringList emails{grant.shareeEmail};
    try {
      (void)co_await share(emails);
    } catch (const std::exception&) {
      // The grant is stored either way; the backend hears of it next time the user shares.
    }
  }
  (void)self;
}

void AiShareControlsController::togglePause(const AiShareGrant& grant) {
  const AiShareStatus next = grant.status == AiShareStatus::paused ? AiShareStatus::active : AiShareStatus::paused;
  if (!store([&] { return m_store.setStatus(grant.id, next); })) Q_EMIT notice(Notice::saveFailed, granteeName(grant));
}

void AiShareControlsController::revoke(const AiShareGrant& grant) {
  if (store([&] { return m_store.remove(grant.id); }))
    Q_EMIT notice(Notice::revoked, granteeName(grant));
  else
    Q_EMIT notice(Notice::revokeFailed, granteeName(grant));
}

// `share` is taken by value because its name is read again after the wait. A false answer and an
// exception end in the same notice.
QCoro::Task<> AiShareControlsController::useIncoming(SharedProvider share) {
  QPointer<AiShareControlsController> self(this);
  bool ok = false;
  try {
    const auto use = m_ports.useShared;
    ok = co_await use(share.id);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!self) co_return;
  Q_EMIT notice(ok ? Notice::nowUsing : Notice::couldNotSwitch, incomingName(share));
}

QString AiShareControlsController::granteeName(const AiShareGrant& grant) {
  return grant.shareeName.isEmpty() ? grant.shareeEmail : grant.shareeName;
}

QString AiShareControlsController::incomingName(const SharedProvider& share) {
  return share.displayName.isEmpty() ? share.ownerName : share.displayName;
}

QString AiShareControlsController::fmt(qint64 n) {
  const QString language = QLocale().name();
  if (NumberText::writesShortNumbersInWords(language)) return NumberText::compact(language, static_cast<double>(n));
  // The short form keeps one decimal for millions and none for thousands: 2340000 gives "2.3M",
  // 1500 rounds to "2k", and 999 stays "999".
  if (n > 999999) return QString::number(static_cast<double>(n) / 1e6, 'f', 1) + u'M';
  if (n < 1000) return QString::number(n);
  return QString::number(std::llround(static_cast<double>(n) / 1000.0)) + u'k';
}

QString AiShareControlsController::isolated(const QString& text) {
  // U+2068 opens the isolate and U+2069 closes it. They must stay paired, or the isolation would
  // run on to the end of the paragraph.
  return QChar(0x2068) + text + QChar(0x2069);
}

QString AiShareControlsController::limitSummary(const AiShareGrant& g, const AppLocalizations& t) {
  QStringList parts;
  if (g.tokenCap) parts << t.text(tx::aiShareLimitTokensTotal, isolated(fmt(*g.tokenCap)));
  if (g.dailyTokenCap) parts << t.text(tx::aiShareLimitPerDay, isolated(fmt(*g.dailyTokenCap)));
  if (g.ratePerMinute) parts << t.text(tx::aiShareLimitPerMinute, isolated(QString::number(*g.ratePerMinute)));
  // Hours appear only when both ends are set; 9 and 17 give "9:00–17:00".
  if (g.startHour && g.endHour)
    parts << isolated(QString::number(*g.startHour) + QStringLiteral(":00–") + QString::number(*g.endHour) +
                      QStringLiteral(":00"));
  if (g.expiresAt)
    parts << t.text(tx::aiShareLimitUntil, isolated(g.expiresAt->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"))));
  return parts.isEmpty() ? t.text(tx::aiShareNoLimits) : parts.join(QStringLiteral(" · "));
}

QString AiShareControlsController::modelsLine(const AiShareGrant& g, const AppLocalizations& t) {
  if (g.sharesAllModels()) return t.text(tx::aiShareAllSharedModels);
  return t.text(tx::aiShareModelCount, static_cast<int>(g.modelKeys.size()));
}
