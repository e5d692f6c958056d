#pragma once

// The state of the AI Settings page and everything that changes it: the
// first load (six requests at once, then the credits, packs and own-key use
// in the background), the provider choice with its form, the server and
// direct tests, saving, the user's computers with their engines set up from
// here, the models on the chosen engine and the job cards the hosts report.
// Widgets only render it; tests drive it without any.
//
// After every await the state first checks that it is still shown and that
// the answer is the latest of its kind: a late answer changes and shows
// nothing.

#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_host_models.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "core/shared/widgets/payment_method_sheet.h"
#include "features/ai_host/domain/host_job_progress.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AiHostProgressService;
class AppLocalizations;

// One run of the direct test to a host: a channel opened, one chat request,
// closed. The page's default is the WebRTC client of the AI hosting service.
class AiDirectTestChannel {
public:
  virtual ~AiDirectTestChannel() = default;
  virtual QCoro::Task<bool> connectToHost() = 0;
  // The raw reply text; none without one.
  virtual QCoro::Task<std::optional<QString>> chat(QString backend, QJsonObject request) = 0;
  virtual QCoro::Task<> dispose() = 0;
};

// Which rows the provider settings section shows for one provider.
struct AiProviderFormRows {
  bool hint = false;
  bool apiKey = false;
  bool baseUrl = false;
  bool computers = false;
  bool modelPicker = false;
};

// The colour family of a job card.
enum class AiJobTone { danger, warning, success, accent };

// What a job card shows for one engine.
struct AiJobCardView {
  QString backend;
  QString stage;
  AiJobTone tone = AiJobTone::accent;
  QString icon;  // an asset path under assets/icons
  QString title;
  bool closable = false;  // terminal jobs only
  bool running = false;
  std::optional<double> fraction;  // none: an indeterminate bar
  QString barLabel;
  QString detail;  // empty: no line
};

// One row of the engine set-up card.
struct AiEngineRow {
  QString id;
  QString name;
  QString icon;
  QString blurb;
  bool installed = false;
  bool inFlight = false;
};

// The six answers of the first load.
struct AiProviderFirstPhase {
  QList<AiProviderInfo> catalog;
  AiProviderConfig config;
  HfTokenInfo hfToken;
  QList<AiHost> hosts;
  QList<SharedProvider> sharedWithMe;
  VoiceProfile voiceProfile;
};

class AiProviderScreenState : public QObject {
  Q_OBJECT
public:
  static constexpr Millis hostsInterval{12000};
  static constexpr Millis engineReadyInterval{2000};
  static constexpr int engineReadyAttempts = 30;
  static constexpr const char* explainerKey = "ai_provider_explainer_dismissed";

  struct Ports {
    std::function<void(const QString& text)> showMessage;  // the page's snack bar
    // A yes-or-no question; the default answers no.
    std::function<QCoro::Task<bool>(QString title, QString body)> confirm;
    // Opens an address outside the app; true when it was taken.
    std::function<bool(const QString& url)> openUrl;
    std::function<std::unique_ptr<AiDirectTestChannel>(const QString& hostDeviceId)> directChannel;
    // The payment method sheet; the default answers nothing.
    std::function<QCoro::Task<std::optional<PaymentMethodChoice>>(QString currency, int minorUnits,
                                                                  std::function<void()> onTopUp, qint64 priceMinor,
                                                                  QString title, qint64 balanceMinor)>
        choosePayment;
    // Opens a route of the app; the default goes through the app's navigator.
    std::function<void(const QString& route, const QVariantMap& arguments)> pushRoute;
  };

  explicit AiProviderScreenState(QObject* parent = nullptr);
  ~AiProviderScreenState() override;

  void setPorts(Ports ports);
  // The first load, the explainer preference, the job progress service with
  // its two listeners and the 12 s host refresh.
  void start();
  // Timers and listeners stop and the progress service goes; every later
  // answer changes nothing.
  QCoro::Task<> dispose();
  bool isMounted() const { return m_mounted; }

  // The built-in managed entry, used wherever nothing is selected.
  static AiProviderInfo managedEntry();

  // --- load and save
  QCoro::Task<> load();
  // The first phase's answers in one state change (the Hugging Face
  // fallback token already settled).
  void applyFirstPhase(AiProviderFirstPhase phase);
  void ensureLocalDefaults();
  QCoro::Task<> save();
  // The typed key, trimmed; none when empty. A key goes to the server only
  // when the user typed one.
  std::optional<QString> apiKeyToSend() const;

  // --- form
  void onSelect(const AiProviderInfo& info);
  static bool isByoKeyProvider(const AiProviderInfo& info);
  static AiProviderFormRows rowsFor(const AiProviderInfo& info);
  // The suggested models without repeats, then the typed one when new.
  static QStringList modelOptions(const AiProviderInfo& info, const QString& typed);
  const AiProviderInfo& shownProvider() const;
  void setApiKeyText(const QString& text) { m_apiKey = text; }
  void setBaseUrlText(const QString& text) { m_baseUrl = text; }
  void setModelText(const QString& text);
  void setObscureKey(bool on);
  void setShowCustomModel(bool on);
  void dismissExplainer();

  // --- tests
  QCoro::Task<> test();
  QCoro::Task<> testDirect();

  // --- hosts and engines
  QCoro::Task<> reloadHosts();
  std::optional<AiHost> selHost() const;
  std::optional<QString> commandHostId() const;
  std::optional<AiHostBackend> selBackendObj() const;
  std::optional<AiHostBackend> backendOn(const QString& hostId, const QString& engine) const;
  static bool isHubHost(const AiHost& host);
  // The selected host, else the first.
  std::optional<AiHost> setupTarget() const;
  QString placeName(const AppLocalizations& t) const;
  QList<AiEngineRow> engineRows(const AppLocalizations& t) const;
  void selectHost(const QString& deviceId);
  void selectEngine(const QString& deviceId, const QString& engine);
  // An empty model installs and runs the engine alone.
  QCoro::Task<> installAndRun(QString engine, QString model);
  QCoro::Task<> installOnHost();
  QCoro::Task<> loginOnHost();
  void openUrl(const QString& url);
  QCoro::Task<> pullWhenEngineReady(QString hostId, QString engine, QString model);
  bool isEngineInFlight(const QString& engine) const { return m_engineInFlight.contains(engine); }

  // --- models and jobs
  static QStringList curatedModels(const QString& engine);
  QStringList curatedForSelected() const;
  // The curated names of the selected engine that are not installed yet.
  QStringList downloadable() const;
  bool isSelected(const QString& model) const;
  static bool isInstalled(const AiHostBackend& engine, const QString& model);
  // A model name that may be relayed to a host: letters, digits and
  // "._:/-", 1 to 128 of them, no leading "-" and no "..".
  static bool isValidModelName(const QString& name);
  static QString backendLabel(const QString& engine);
  void selectModel(const QString& model);
  void setKeepLoaded(bool on);
  void setOtherModelText(const QString& text) { m_otherModel = text; }
  void setShowOtherModel(bool on);
  bool canPullOtherModel() const;
  QCoro::Task<> pullExact(QString model);
  QCoro::Task<> pullModelOnHost();
  QCoro::Task<> deleteModelOnHost(QString model);
  std::optional<AiJobCardView> jobCard(const QString& engine, const AppLocalizations& t) const;
  void closeJob(const QString& engine);
  AiHostProgressService& progress() { return *m_progress; }

  // --- credits and purchases
  static constexpr qint64 lowCredits = 500;
  static bool creditsUnlimited(const AiCredits& credits) { return credits.monthlyTotal < 0; }
  static bool creditsLow(const AiCredits& credits) {
    return !creditsUnlimited(credits) && credits.totalRemaining <= lowCredits;
  }
  // Minor units per major unit: 1 for the rial, 100 for the rest.
  static int packMinorUnits(const QString& currency);
  static QString amountText(qint64 minor, const QString& currency);
  // 1234567 → "1,234,567".
  static QString fmtTokens(qint64 n);
  // The typed pounds in pence, halves away from zero; none unless a finite number.
  // Typed as the user writes numbers in `localeName` ("12,50" in German); empty is English.
  static std::optional<qint64> customAmountMinor(const QString& text, const QString& localeName = {});
  // Credits that `amountPence` buys at the rate of the biggest priced pack.
  static std::optional<qint64> estimateCredits(const QList<AiCreditPack>& packs, qint64 amountPence);
  // The key of one purchase intent, kept until it is paid.
  QString packIdempotencyFor(const QString& intent);
  // "GBP", "USD" or "EUR": the currency packs are priced and bought in.
  QString shownCurrency() const;
  void setCurrency(const QString& currency);
  qint64 walletMinorFor(const QString& currency) const { return m_walletMinor.value(currency.toUpper(), 0); }
  QCoro::Task<> loadPacks();
  QCoro::Task<> choosePackPayment(AiCreditPack pack);
  QCoro::Task<> buyPackWallet(AiCreditPack pack);
  QCoro::Task<> buyPackDirect(AiCreditPack pack);
  QCoro::Task<> openPlans();
  void setCustomAmountText(const QString& text);
  QCoro::Task<> startCustomTopup();
  QCoro::Task<> buyCustomDirect(qint64 amountPence);

  // --- voice
  static bool isBridge(const QString& provider) { return provider == u"local" || provider == u"hub"; }
  // A language code that may be relayed to a host, such as "fa" or "pt-BR".
  static bool isValidLanguageCode(const QString& code);
  static QString hostLabel(const AiHost& host, const AppLocalizations& t);
  QList<AiHost> sttHosts() const;
  QList<AiHost> ttsHosts() const;
  void applyVoiceProfile(const VoiceProfile& profile);
  QCoro::Task<> refreshVoiceOptions();
  void setSttProvider(const QString& provider);
  void setTtsProvider(const QString& provider);
  void selectSttHost(const QString& deviceId);
  void selectTtsHost(const QString& deviceId);
  void setVoice(const QString& voice);
  void setLanguage(const QString& language);
  void setLangText(const QString& text) { m_langText = text; }
  QStringList voiceItems() const;
  QStringList languageItems() const;
  bool canDownloadLanguage() const { return !m_downloadingLang && isValidLanguageCode(m_langText.trimmed()); }
  QCoro::Task<> downloadVoiceLanguage();
  QCoro::Task<> saveVoice();

  // --- shared AIs, on-device AI and the Hugging Face token
  // An offline computer of someone else's cannot be chosen.
  static bool sharedChoosable(const SharedProvider& shared) { return !(shared.kind == u"host" && !shared.online); }
  QCoro::Task<> useShared(SharedProvider shared);
  QCoro::Task<> setOnDeviceAi(bool on);
  void setHfText(const QString& text) { m_hfText = text; }
  void setObscureHf(bool on);
  bool canSaveHf() const { return !m_hfSaving && !m_hfText.trimmed().isEmpty(); }
  bool canUseDefaultHf() const { return !m_hfSaving && m_hfInfo && m_hfInfo->hasUserToken; }
  QCoro::Task<> saveHf(bool clear);

  void setVoiceOpen(bool open) { m_voiceOpen = open; }
  void setSharedOpen(bool open) { m_sharedOpen = open; }
  void setHfOpen(bool open) { m_hfOpen = open; }

  // --- fields
  bool loading() const { return m_loading; }
  bool saving() const { return m_saving; }
  bool testing() const { return m_testing; }
  bool testingDirect() const { return m_testingDirect; }
  bool hostBusy() const { return m_hostBusy; }
  const std::optional<QString>& loadError() const { return m_loadError; }
  const QList<AiProviderInfo>& catalog() const { return m_catalog; }
  const std::optional<AiProviderInfo>& selected() const { return m_selected; }
  const std::optional<AiProviderConfig>& config() const { return m_config; }
  const std::optional<AiCredits>& credits() const { return m_credits; }
  const std::optional<AiByoUsage>& byoUsage() const { return m_byoUsage; }
  const QList<AiCreditPack>& packs() const { return m_packs; }
  const std::optional<HfTokenInfo>& hfInfo() const { return m_hfInfo; }
  const QList<SharedProvider>& sharedWithMe() const { return m_sharedWithMe; }
  const std::optional<QString>& selSharedId() const { return m_selSharedId; }
  const std::optional<VoiceProfile>& voiceProfile() const { return m_voiceProfile; }
  const QString& apiKeyText() const { return m_apiKey; }
  const QString& baseUrlText() const { return m_baseUrl; }
  const QString& modelText() const { return m_model; }
  const QString& otherModelText() const { return m_otherModel; }
  bool obscureKey() const { return m_obscureKey; }
  bool showCustomModel() const { return m_showCustomModel; }
  bool showOtherModel() const { return m_showOtherModel; }
  bool showExplainer() const { return m_showExplainer; }
  const std::optional<QString>& testMessage() const { return m_testMessage; }
  const std::optional<bool>& testOk() const { return m_testOk; }
  const QList<AiHost>& hosts() const { return m_hosts; }
  const std::optional<QString>& selHostId() const { return m_selHostId; }
  const std::optional<QString>& selBackend() const { return m_selBackend; }
  const std::optional<QString>& selModel() const { return m_selModel; }
  const std::optional<QString>& pendingModel() const { return m_pendingModel; }
  const std::optional<QString>& watchJob() const { return m_watchJob; }
  const std::optional<QString>& lastJobKey() const { return m_lastJobKey; }
  bool keepLoaded() const { return m_keepLoaded; }
  int hostReloads() const { return m_hostReloads; }
  bool packsLoading() const { return m_packsLoading; }
  const std::optional<QString>& buyingPackId() const { return m_buyingPackId; }
  const QHash<QString, qint64>& walletMinor() const { return m_walletMinor; }
  const QString& customAmountText() const { return m_customAmount; }
  bool customBusy() const { return m_customBusy; }
  const std::optional<QString>& customError() const { return m_customError; }
  const QString& sttProvider() const { return m_sttProvider; }
  const QString& ttsProvider() const { return m_ttsProvider; }
  const std::optional<QString>& sttHostId() const { return m_sttHostId; }
  const std::optional<QString>& ttsHostId() const { return m_ttsHostId; }
  const QString& voice() const { return m_voice; }
  const QString& language() const { return m_language; }
  const QStringList& voices() const { return m_voices; }
  const QStringList& sttLanguages() const { return m_sttLanguages; }
  bool savingVoice() const { return m_savingVoice; }
  bool downloadingLang() const { return m_downloadingLang; }
  const QString& langText() const { return m_langText; }
  const QString& hfText() const { return m_hfText; }
  bool obscureHf() const { return m_obscureHf; }
  bool hfSaving() const { return m_hfSaving; }
  bool voiceOpen() const { return m_voiceOpen; }
  bool sharedOpen() const { return m_sharedOpen; }
  bool hfOpen() const { return m_hfOpen; }

signals:
  // Something the page shows changed.
  void changed();

private:
  // The pull both start on the chosen computer and engine: none when the page
  // went meanwhile, else whether the computer took it (a refusal is told).
  QCoro::Task<std::optional<bool>> pullOnSelectedHost(QString model);
  QCoro::Task<> loadSteps(int generation);
  void loadBackground(int generation);
  QCoro::Task<> loadCredits(int generation);
  QCoro::Task<> loadByoUsage(int generation);
  QCoro::Task<> loadExplainerPref();
  QCoro::Task<> runSave();
  void onProgressTick();
  void onLoginUrlTick();
  void message(const QString& text);
  void rebuild();
  bool current(int generation) const { return m_mounted && generation == m_loadGeneration; }
  void applyHosts(QList<AiHost> hosts);

  Ports m_ports;
  bool m_mounted = false;
  int m_loadGeneration = 0;
  int m_hostsGeneration = 0;
  int m_hostReloads = 0;

  bool m_loading = true;
  bool m_saving = false;
  std::optional<QString> m_loadError;
  QList<AiProviderInfo> m_catalog;
  std::optional<AiProviderInfo> m_selected;
  std::optional<AiProviderConfig> m_config;
  std::optional<AiCredits> m_credits;
  std::optional<AiByoUsage> m_byoUsage;
  QList<AiCreditPack> m_packs;
  bool m_packsLoading = false;
  QString m_baseUrl;
  QString m_model;
  QString m_apiKey;
  bool m_obscureKey = true;
  std::optional<QString> m_testMessage;
  std::optional<bool> m_testOk;
  bool m_testing = false;
  std::optional<HfTokenInfo> m_hfInfo;
  QList<AiHost> m_hosts;
  std::optional<QString> m_selHostId;
  std::optional<QString> m_selBackend;
  std::optional<QString> m_selModel;
  bool m_keepLoaded = false;
  QString m_otherModel;
  bool m_hostBusy = false;
  bool m_showOtherModel = false;
  bool m_showCustomModel = false;
  // Shared with its own start and stop, which may outlast the page.
  std::shared_ptr<AiHostProgressService> m_progress;
  std::optional<QString> m_watchJob;
  std::optional<QString> m_pendingModel;
  ClockTimer m_hostsTimer;
  std::optional<VoiceProfile> m_voiceProfile;
  QList<SharedProvider> m_sharedWithMe;
  std::optional<QString> m_selSharedId;
  bool m_showExplainer = false;
  std::optional<QString> m_lastJobKey;
  bool m_testingDirect = false;
  // The direct test's channel while it runs; the page's dispose closes it.
  std::shared_ptr<AiDirectTestChannel> m_directChannel;
  QSet<QString> m_engineInFlight;
  QString m_lastLoginUrl;

  std::optional<QString> m_buyingPackId;
  QHash<QString, qint64> m_walletMinor;
  QString m_currency = QStringLiteral("GBP");
  QString m_customAmount;
  bool m_customBusy = false;
  std::optional<QString> m_customError;
  QHash<QString, QString> m_packIdempotency;
  int m_packsGeneration = 0;

  QString m_sttProvider = QStringLiteral("managed");
  QString m_ttsProvider = QStringLiteral("managed");
  std::optional<QString> m_sttHostId;
  std::optional<QString> m_ttsHostId;
  QString m_voice;
  QString m_language = QStringLiteral("auto");
  QStringList m_voices;
  QStringList m_sttLanguages;
  bool m_savingVoice = false;
  bool m_downloadingLang = false;
  QString m_langText;
  int m_voiceGeneration = 0;

  QString m_hfText;
  bool m_obscureHf = true;
  bool m_hfSaving = false;
  bool m_voiceOpen = false;
  bool m_sharedOpen = false;
  bool m_hfOpen = false;
};
