#pragma once

// Which company consents to support reach the member, per company, and the
// member's opt-out for each. Three sources are read side by side (the
// member's companies, the consents that name the member, the member's
// opt-outs) and joined per company. A source that could not be read is
// reported as such, never taken for an empty one.

#include "features/support_consent/data/tenant_consent_gateway.h"

#include "core/runtime/latest_read.h"
#include "core/runtime/value_notifier.h"
#include "core/shared/models/user_space.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class MemberReadOutcome { pending, read, unreadable };

// One company of the screen.
struct MemberCompanyConsent {
  QString tenantRootId;
  QString name;  // the id when no name is known
  bool named = false;
  QList<TenantSupportGrant> grants;
  std::optional<TenantSupportObjection> objection;

  // The consents that do reach the member.
  QList<TenantSupportGrant> coveringMe() const;
};

class MemberSupportAccessController : public ChangeNotifier {
  Q_OBJECT
public:
  struct Company {
    QString id;
    QString name;
  };
  using FetchTenantRoots = std::function<QCoro::Task<SpacesResult>()>;

  explicit MemberSupportAccessController(const TenantConsentGateway& gateway = HttpTenantConsentGateway::instance(),
                                         FetchTenantRoots fetchTenantRoots = {}, QObject* parent = nullptr);
  ~MemberSupportAccessController() override;

  bool isLoading() const { return m_loading; }
  bool isLoaded() const { return m_loaded; }
  MemberReadOutcome companiesOutcome() const { return m_companiesOutcome; }
  MemberReadOutcome consentsOutcome() const { return m_consentsOutcome; }
  MemberReadOutcome objectionsOutcome() const { return m_objectionsOutcome; }
  bool anyUnreadable() const;
  // The first failure text of the current read.
  const QString& detail() const { return m_detail; }
  const QList<Company>& companies() const { return m_companies; }
  QList<MemberCompanyConsent> rows() const { return m_rows; }
  bool nothingToShow() const;
  const QString& writingSpaceId() const { return m_writingSpaceId; }
  const QString& writeError() const { return m_writeError; }
  const QString& writeErrorSpaceId() const { return m_writeErrorSpaceId; }
  // Moves on whenever anything the company cards show changes; a reload
  // that has not ended yet leaves it as it is.
  quint64 revision() const { return m_revision; }

  QCoro::Task<> load();
  // Opts the member out of one company's consents (object) or withdraws the
  // opt-out, then rereads what it changed. False at once while another write
  // runs or without a company; false when the write failed.
  QCoro::Task<bool> setObjection(bool object, QString spaceId);
  void clearWriteError();

  // One row per company: those the member belongs to, then those a consent
  // or an opt-out names; named rows first, then by lower-cased name.
  static QList<MemberCompanyConsent> assemble(const QList<Company>& companies, const QList<TenantSupportGrant>& grants,
                                              const QList<TenantSupportObjection>& objections);

private:
  struct Reads;
  QCoro::Task<> readCompanies(std::shared_ptr<Reads> into);
  QCoro::Task<> readConsents(std::shared_ptr<Reads> into);
  QCoro::Task<> readObjections(std::shared_ptr<Reads> into);
  QCoro::Task<> reread();

  const TenantConsentGateway& m_gateway;
  FetchTenantRoots m_fetchTenantRoots;
  LatestRead m_reads;
  bool m_loading = false;
  bool m_loaded = false;
  MemberReadOutcome m_companiesOutcome = MemberReadOutcome::pending;
  MemberReadOutcome m_consentsOutcome = MemberReadOutcome::pending;
  MemberReadOutcome m_objectionsOutcome = MemberReadOutcome::pending;
  QString m_detail;
  QList<Company> m_companies;
  QList<MemberCompanyConsent> m_rows;
  QString m_writingSpaceId;
  QString m_writeError;
  QString m_writeErrorSpaceId;
  quint64 m_revision = 0;
};
