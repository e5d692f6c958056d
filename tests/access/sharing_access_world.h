#pragma once

// The access tests' world: "owner" signed in, the access routes of the fake
// backend answering as whoever `actingAs` names, and a device "d1" of the
// owner's that "guest" may ask for.

#include "support/fake_access_backend.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/shared/services/auth/auth_storage.h"

#include <ctime>
#include <optional>

// Local time of the process as `zone` for the life of the guard.
class AccessZone {
public:
  explicit AccessZone(const char* zone) {
    if (qEnvironmentVariableIsSet("TZ")) m_previous = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
  }
  ~AccessZone() {
    if (m_previous)
      qputenv("TZ", *m_previous);
    else
      qunsetenv("TZ");
    tzset();
  }

private:
  std::optional<QByteArray> m_previous;
};

class SharingAccessWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signInAs(QStringLiteral("owner"));
    fake.addDevice("d1", "Front door", "owner");
    fake.setEmail("owner", "owner@example.com");
    fake.setEmail("guest", "guest@example.com");
  }

  // Signs in `user` with `role`; the backend answers as that user from now on.
  void signInAs(const QString& user, const std::optional<QString>& role = std::nullopt) {
    AuthSessionSave save;
    save.token = QStringLiteral("token-") + user;
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = user;
    save.role = role;
    save.expireDateUtc = inOneHour();
    ASSERT_TRUE(runTask(AuthStorage::save(save)).value_or(false));
    actingAs = user;
  }

  QList<RecordedRequest> accessRequests() const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requests())
      if (r.path.startsWith("/access") || r.path.startsWith("/ownership") || r.path.startsWith("/invitations") ||
          r.path.startsWith("/homes"))
        out.append(r);
    return out;
  }

  QString actingAs;
  FakeAccessBackend fake{backend, [this](const RecordedRequest&) { return actingAs; }};
};
