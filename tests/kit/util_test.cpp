// The shared helpers: one reading of ISO dates whatever the local time zone,
// and platform probes that say supported only for what they found.

#include "core/di/platform_capabilities.h"
#include "core/shared/utils/utc_time.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

// Runs the test body under another local time zone.
class LocalZone {
public:
  // Saves the old value before replacing it. The flag is needed because qgetenv alone does not
  // clearly tell an unset variable from an empty one.
  explicit LocalZone(const char* zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    // Makes the C library take up the new zone. The change holds for the whole process, so nothing
    // else may depend on local time meanwhile.
    tzset();
  }
  ~LocalZone() {
    if (m_had)
      qputenv("TZ", m_previous);
    else
      qunsetenv("TZ");
    tzset();
  }

private:
  QByteArray m_previous;
  bool m_had;
};

TEST(IsoDate, ADateWithoutAnOffsetIsUtcInEveryZone) {
  const QDateTime expected(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
  struct Case {
    const char* text;
    std::optional<QDateTime> at;
  };
  // The offset case works out as 15:30 minus 3:30, which is 12:00 UTC. Surrounding blanks are
  // accepted, while empty or unreadable text gives no date.
  const Case cases[] = {
      {"2026-03-01T12:00:00", expected},
      {"2026-03-01T12:00:00.000", expected},
      {"2026-03-01T12:00:00Z", expected},
      {"2026-03-01T15:30:00+03:30", expected},
      {"  2026-03-01T12:00:00Z ", expected},
      {"", std::nullopt},
      {"soon", std::nullopt},
  };
  // Read as local time, the text without an offset would come out as 08:30 UTC in Tehran and 20:00
  // UTC in Los Angeles, so a wrong reading shows there though not under UTC.
  for (const char* zone : {"UTC", "Asia/Tehran", "America/Los_Angeles"}) {
    LocalZone local(zone);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + c.text);
      const auto at = UtcTime::parse(QString::fromLatin1(c.text));
      // A failure returns from the test here, and the destructor still restores the zone.
      ASSERT_EQ(at.has_value(), c.at.has_value());
      if (at) {
        EXPECT_EQ(*at, *c.at);
      }
    }
  }
  EXPECT_FALSE(UtcTime::parse(std::optional<QString>()).has_value());
}

TEST(PlatformCapabilitiesProbe, SupportedOnlyWhatIsThere) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  const QString empty = dir.filePath("empty");
  const QString machine = dir.filePath("machine");
  QDir().mkpath(empty);
  QDir().mkpath(machine + "/sys/class/bluetooth/hci0");
  QDir().mkpath(machine + "/sys/class/net/eth0");
  // The only wireless entry; eth0 beside it is not enough, as the last Wi-Fi check shows.
  QDir().mkpath(machine + "/sys/class/net/wlan0/wireless");
  QDir().mkpath(machine + "/proc");
  // Both files stay empty, so the probe has to go by their presence and not by their content.
  for (const char* name : {"stat", "meminfo"}) {
    QFile f(machine + "/proc/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QDir().mkpath(machine + "/bin");
  QFile python(machine + "/bin/python3");
  ASSERT_TRUE(python.open(QIODevice::WriteOnly));
  python.close();
  // A newly created file is normally not executable, so the owner's execute bit is set explicitly.
  python.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

  struct Case {
    const char* name;
    QString base;
    bool present;
  };
  const Case cases[] = {{"a machine with everything", machine, true}, {"a machine that has nothing", empty, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BleCapabilityImpl(c.base + "/sys").isSupported(), c.present);
    EXPECT_EQ(HostWifiCapabilityImpl(c.base + "/sys").isSupported(), c.present);
    EXPECT_EQ(SystemMonitorCapabilityImpl(c.base + "/proc").isSupported(), c.present);
    EXPECT_EQ(PythonRuntimeCapabilityImpl({c.base + "/bin"}).isSupported(), c.present);
  }
  // Added only after the loop, which needs this tree to be bare.
  QDir().mkpath(empty + "/sys/class/net/eth0");
  EXPECT_FALSE(HostWifiCapabilityImpl(empty + "/sys").isSupported()) << "a wired interface is no Wi-Fi";
  EXPECT_FALSE(UnsupportedHardwareControlCapability().isSupported());
}

}  // namespace
