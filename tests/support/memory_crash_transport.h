#pragma once

// Keeps crash-report events in memory instead of posting them, and points the
// crash reporter at it with an endpoint set.

#include "core/config/build_settings.h"
#include "core/observability/crash_reporter.h"
#include "core/runtime/service_owner.h"

#include <QJsonObject>

#include <memory>

class MemoryCrashTransport final : public CrashTransport {
public:
  void send(const CrashEvent& event) override { events.append(event); }
  // Events whose "where" tag is `site`.
  QList<CrashEvent> at(const QString& site) const {
    QList<CrashEvent> out;
    for (const auto& e : events)
      if (e.tags.value(QStringLiteral("where")) == site) out.append(e);
    return out;
  }
  QList<CrashEvent> events;

  // Started reporter with this transport and a non-empty endpoint setting.
  static std::shared_ptr<MemoryCrashTransport> install() {
    auto transport = std::make_shared<MemoryCrashTransport>();
    // A reporter of its own, started afresh.
    AppRoot::current().destroy<CrashReporter>();
    auto& reporter = CrashReporter::instance();
    BuildSettings::instance().setOverrides({{"crashReportEndpoint", "https://0123456789abcdef0123456789abcdef@crash.test/1"}});
    reporter.setTransport(transport);
    CrashReportOptions options;
    options.endpoint = BuildSettings::instance().string("crashReportEndpoint");
    reporter.start(options, {});
    return transport;
  }
};
