#include "app_links_host.h"

#include "share_host.h"

#include <QStandardPaths>
#include <QUrl>

namespace {
constexpr const char* kAppLinksChannel = "com.halvix.halvix/app_links";
constexpr const char* kScheme = "halvix";
// How long a later launch waits for the running one to take its link.
constexpr int kHandOffWaitMs = 10000;
}  // namespace

HostAppLinks& HostAppLinks::instance() {
  static HostAppLinks* links = new HostAppLinks;  // lives as long as the process
  return *links;
}

QString HostAppLinks::linkFromArguments(const QStringList& arguments) {
  for (const QString& a : arguments) {
    const QUrl url(a, QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0) return a;
  }
  return {};
}

SingleInstance::Outcome HostAppLinks::claim(const QString& link) {
  m_instance = std::make_unique<SingleInstance>(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  const SingleInstance::Outcome outcome = m_instance->claimOrHandOver(link, kHandOffWaitMs, this);
  if (outcome == SingleInstance::Outcome::claimed && m_instance->server()) serve(m_instance->server());
  return outcome;
}

void HostAppLinks::release() {
  if (m_instance) m_instance->release();
}

void HostAppLinks::serve(LinkServer* server) {
  server->setOnLine([this](const QString& received) {
    const QString line = received.trimmed();
    if (m_onKnock) m_onKnock();
    if (HostShare::isHandOffLine(line)) {
      HostShare::instance().receive(line);
      return;
    }
    const QString link = linkFromArguments({line});
    if (!link.isEmpty()) deliver(link);
  });
}

void HostAppLinks::attach(Engine* engine) {
  engine->setNativeHandler(QString::fromLatin1(kAppLinksChannel), [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    if (call.method == u"getInitialLink") {
      result->success(m_initial.isEmpty() ? QVariant() : QVariant(m_initial));
    } else if (call.method == u"nextLink") {
      // One caller waits at a time; a newer wait replaces an older one.
      m_waiting = std::move(result);
      answerWaiting();
    } else {
      result->notImplemented();
    }
  });
}

void HostAppLinks::detach() {
  m_queue.clear();
  if (m_waiting) std::exchange(m_waiting, nullptr)->notImplemented();
}

void HostAppLinks::deliver(const QString& link) {
  m_queue.append(link);
  answerWaiting();
}

void HostAppLinks::answerWaiting() {
  if (!m_waiting || m_queue.isEmpty()) return;
  std::exchange(m_waiting, nullptr)->success(m_queue.takeFirst());
}
