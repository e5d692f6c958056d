#include "core/config/build_settings.h"

#include "core/runtime/service_owner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QSslConfiguration>

BuildSettings& BuildSettings::instance() { return AppRoot::current().get<BuildSettings>(); }

BuildSettings::BuildSettings() { reload(); }

QJsonObject BuildSettings::defaults() {
  // Made once: every setting that is read looks here.
  static const QJsonObject values{
      {"apiBaseUrl", "https://api.halvix.com"},
      {"webBaseUrl", "https://halvix.com"},
      {"mqttUrl", "wss://mqtt.halvix.com/mqtt"},
      {"stagingApiBaseUrl", "https://api.staging.halvix.com"},
      {"stagingWebBaseUrl", "https://staging.halvix.com"},
      {"stagingMqttUrl", "wss://mqtt.staging.halvix.com/mqtt"},
      {"buildEnvironment", ""},
      {"backendProjectId", "halvix-prod"},
      {"crashReportEndpoint", ""},
      {"supportAiBaseUrl", "https://support-ai.halvix.com"},
      {"supportEmail", "support@halvix.com"},
      {"mcpServerUrl", "https://mcp.halvix.com"},
      {"languagePackBaseUrl", "https://cdn.halvix.com/l10n"},
      {"githubClientId", "Iv1a2b3c4d5e6f7a8b9c"},
      {"githubWebBaseUrl", "https://github.com"},
      // The Hugging Face Hub the on-device models are found on; a user's own
      // address in the preferences comes first.
      {"hfHubBaseUrl", "https://huggingface.co"},
      {"webSiteHosts", "halvix.com,www.halvix.com,staging.halvix.com"},
      {"webAppHost", "app.halvix.com"},
      {"socialLogoGoogle", "https://cdn.halvix.com/brand/google.png"},
      {"socialLogoGitHub", "https://cdn.halvix.com/brand/github.png"},
      {"socialLogoMicrosoft", "https://cdn.halvix.com/brand/microsoft.png"},
      {"coverageHeartbeat", "on"},
      {"secureStoreService", "halvix"},
      {"extraCaCertificates", ""},
      {"realtimeApiHost", "https://api.openai.com"},
      {"realtimeStunServer", "stun:stun.l.google.com:19302"},
      // whisper-cli per platform ("whisperCliProgramUrl.linux-x64" …) and its
      // pinned SHA-256: a program without a digest is not downloaded. Only
      // Windows has a published build; Linux and macOS users choose their own.
      {"whisperCliProgramUrl.windows-x64", "https://github.com/ggml-org/whisper.cpp/releases/download/v1.7.6/whisper-bin-x64.zip"},
      {"whisperCliProgramSha256.windows-x64", ""},
      {"whisperCliModelUrl", "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin"},
      {"whisperCliModelSha256", ""},
      // The vision helper's face models: the recogniser comes out of the
      // buffalo_l pack, the detector is one file. Neither is downloaded
      // until its SHA-256 is set here.
      {"faceModelsPackUrl", "https://github.com/deepinsight/insightface/releases/download/v0.7/buffalo_l.zip"},
      {"faceModelsPackSha256", ""},
      {"faceModelsYunetUrl", "https://github.com/opencv/opencv_zoo/raw/main/models/face_detection_yunet/face_detection_yunet_2023mar.onnx"},
      {"faceModelsYunetSha256", ""},
      // The system voice a speech handle takes for Persian, its default
      // language; the given name inside it also names a Persian neural voice.
      {"ttsDefaultPersianVoice", "Persian"},
      // The Piper program per platform: the release archive and its pinned
      // SHA-256 (empty: checked by size only, which is logged).
      {"piperArchiveUrl.windows-x64", "https://github.com/rhasspy/piper/releases/download/2023.11.14-2/piper_windows_amd64.zip"},
      {"piperArchiveUrl.linux-x64", "https://github.com/rhasspy/piper/releases/download/2023.11.14-2/piper_linux_x86_64.tar.gz"},
      {"piperArchiveSha256.windows-x64", ""},
      {"piperArchiveSha256.linux-x64", ""},
      // What the built-in privacy policy and terms name: the address for
      // privacy questions, the regulator's site and the processors, "|"
      // between names, in this order: push and analytics, crash diagnostics,
      // cloud host, database host, payments, Apple's store, Google's store.
      {"legalContactEmail", "privacy@halvix.com"},
      {"legalRegulatorUrl", "https://ico.org.uk"},
      {"legalProcessors", "Google Firebase|Sentry|Google Cloud|MongoDB Atlas|Stripe|the Apple App Store|Google Play"},
      // The map's raster tiles: XYZ templates (https, with {s} a-d, {z},
      // {x}, {y} and {r} "@2x" on high-density screens) for the light and
      // dark styles (empty: the map draws a graticule); the line crediting
      // the service; the client's package identifier sent as its
      // User-Agent, as the tile service's usage policy asks; the zoom
      // limits. OpenStreetMap's standard tiles have no dark style: both use
      // them until a service with one is chosen.
      {"mapTileUrlLight", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"},
      {"mapTileUrlDark", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"},
      {"mapTileAttribution", "© OpenStreetMap contributors"},
      {"mapClientPackageId", "com.halvix.halvix"},
      {"mapMinZoom", "1"},
      {"mapMaxZoom", "19"},
  };
  return values;
}

void BuildSettings::reload() {
  m_overrides = {};
  QString path = qEnvironmentVariable("HALVIX_SETTINGS");
  if (path.isEmpty() && QCoreApplication::instance())
    path = QDir(QCoreApplication::applicationDirPath()).filePath("halvix.settings.json");
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return;
  const auto doc = QJsonDocument::fromJson(f.readAll());
  if (doc.isObject()) m_overrides = doc.object();
}

void BuildSettings::setOverrides(const QJsonObject& overrides) { m_overrides = overrides; }

QString BuildSettings::string(const QString& key, const QString& fallback) const {
  for (const QJsonObject& layer : {m_overrides, defaults()}) {
    const auto v = layer.value(key);
    if (v.isString()) return v.toString();
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Whole numbers (ports, ids) as integers: the default 'g' format would
    // write 1234567 as "1.23457e+06".
    if (v.isDouble()) {
      const double d = v.toDouble();
      const qint64 i = v.toInteger();
      return static_cast<double>(i) == d ? QString::number(i) : QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
  }
  return fallback;
}

bool BuildSettings::isOn(const QString& key) const {
  const QString v = string(key).trimmed().toLower();
  return v == u"on" || v == u"true" || v == u"1";
}

QJsonObject BuildSettings::all() const {
  QJsonObject out = defaults();
  for (auto it = m_overrides.begin(); it != m_overrides.end(); ++it) out.insert(it.key(), it.value());
  return out;
}

QList<QSslCertificate> BuildSettings::extraCaCertificates() const {
  const QString path = string("extraCaCertificates");
  if (path.isEmpty()) return {};
  return QSslCertificate::fromPath(path, QSsl::Pem);
}

void BuildSettings::applyTrustedCertificates() const {
  const auto extra = extraCaCertificates();
  if (extra.isEmpty()) return;
  auto config = QSslConfiguration::defaultConfiguration();
  // The default list is empty while the system's roots load on demand, and
  // adding to it switches that off: name the system's roots explicitly.
  QList<QSslCertificate> cas = config.caCertificates();
  if (cas.isEmpty()) {
    static const QList<QSslCertificate> systemRoots = QSslConfiguration::systemCaCertificates();  // slow to read
    cas = systemRoots;
  }
  for (const auto& c : extra)
    if (!cas.contains(c)) cas.append(c);
  config.setCaCertificates(cas);
  QSslConfiguration::setDefaultConfiguration(config);
}
