#pragma once

// Everything the company page shows, loaded from the company service and,
// where that does not answer, from the sample company. It keeps where each
// part came from: a part that fell back to its sample while the rest is live
// is marked so, the page says sample data are shown, and a write that names
// a sample record is refused here instead of reaching the real backend.
//
// Write operations follow one convention (the page's tabs add theirs here):
// a validation sentence first; with preview data the change stays in the
// local lists ("preview-" + milliseconds ids for new entries) and nothing is
// sent; live, state and role changes show at once and roll back on failure,
// additions wait for the answer; a refusal becomes one of three sentences
// (failureSentence); after an await the entry is looked up again by id.
// Owned by the company page, one per visit.

#include "features/company/data/company_api.h"
#include "features/company/domain/company_models.h"

#include "core/runtime/value_notifier.h"
#include "core/shared/models/user_org.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

enum class CompanyDataSource { live, preview };
enum class CompanyPart { me, members, servers, plan, landlines, outbound };

class CompanyController : public ChangeNotifier {
  Q_OBJECT
public:
  explicit CompanyController(QObject* parent = nullptr);

  // Never fails towards the caller; a company service that does not answer
  // gives the sample company. One step after the other, never in parallel.
  QCoro::Task<> load();

  bool loading() const { return m_loading; }
  CompanyDataSource source() const { return m_source; }
  // Where one part's data came from in the last load.
  CompanyDataSource sourceOf(CompanyPart part) const { return m_partSource[std::size_t(part)]; }
  // Some part shows sample data: the whole page in preview, or a part that
  // fell back while the rest is live.
  bool showsSampleData() const;

  const std::optional<CompanyMe>& me() const { return m_me; }
  const std::optional<CompanyPlan>& plan() const { return m_plan; }
  // Copies: what a caller does with them never reaches the controller.
  QList<Member> members() const { return m_members; }
  QList<CompanyServer> servers() const { return m_servers; }
  QList<Landline> landlines() const { return m_landlines; }
  QList<OutboundRequest> outbound() const { return m_outbound; }

  qint64 fleetCapacity() const;
  int activeServerCount() const;

  // Moves a server to `state`: shown at once, sent when live, put back when
  // the backend refuses. Nothing (success) or the sentence to show.
  QCoro::Task<std::optional<QString>> setServerState(QString serverId, ServerState state);

  // The shared sentences of a refused write.
  static QString failureSentence(const CompanyApiUnavailable& failure);
  static QString couldNotSave();
  // A locally made id for an entry added to preview data.
  static QString previewId();

  // The view of a company from the user's company list: owner when the user
  // owns it, else viewer, whatever the company service says.
  static CompanyMe meFromOrg(const UserOrg& company, const std::optional<QString>& userId);
  // What the call form's texts still lack, as its sentence: the title,
  // then the message; none when both are there.
  static std::optional<QString> outboundTextMissing(const QString& title, const QString& message);

  // Outbound calls and dialling
  // A new call request from the editor: texts trimmed, targets without a
  // number left out. Live, it is sent (and launched when `launch`) and put
  // first once the backend answers; with preview data it is made here, as a
  // draft even when `launch`, since a sample company calls nobody. A
  // launch refused after the create answered still lists the created
  // request, as the draft it is, so its card can launch that same request.
  QCoro::Task<std::optional<QString>> createOutbound(QString title, QString intent, QString message, CallMode mode,
                                                     QList<CompanyCallTarget> targets,
                                                     std::optional<QString> fromConnectorId,
                                                     bool launch);
  // Launches a listed request; its entry takes the backend's answer if it
  // is still listed when the answer comes. With preview data it is refused.
  QCoro::Task<std::optional<QString>> launchOutbound(QString requestId);
  // False for the sample company, whose launches place no call.
  bool placesCalls() const { return m_source != CompanyDataSource::preview; }
  static QString sampleCallNotPlaced();
  static QString noSuchCall();

  // Servers and team
  // Registers a server: a blank label is sent as "server", an empty region
  // is left out; the answer's record is appended. Nothing or the sentence.
  QCoro::Task<std::optional<QString>> addServer(QString label, QString endpoint, QString region, qint64 capacity);
  // Invites a person by e-mail address or user id; someone listed already
  // (letter case aside) is not invited again.
  QCoro::Task<std::optional<QString>> inviteMember(QString userIdOrEmail, CompanyRole role);
  // Gives a member `role` alone: shown at once, put back when refused.
  QCoro::Task<std::optional<QString>> setMemberRole(QString userId, CompanyRole role);
  // Takes a member off the list at once; a refusal puts that member back
  // where it stood (or at the end of a list that has shrunk since), leaving
  // whatever else changed meanwhile alone.
  QCoro::Task<std::optional<QString>> removeMember(QString userId);

private:
  void loadPreview();
  void markAll(CompanyDataSource source);
  // A write that names a record of a part shown from the sample while the
  // page is live: it must not reach the backend.
  bool refusesSampleWrite(CompanyPart part) const;

  bool m_loading = true;
  CompanyDataSource m_source = CompanyDataSource::preview;
  std::array<CompanyDataSource, 6> m_partSource{};
  std::optional<CompanyMe> m_me;
  std::optional<CompanyPlan> m_plan;
  QList<Member> m_members;
  QList<CompanyServer> m_servers;
  QList<Landline> m_landlines;
  QList<OutboundRequest> m_outbound;

  // Outbound calls and dialling
  void putOutboundFirst(const OutboundRequest& request);
  bool isSampleLine(const QString& lineId) const;
};
