#pragma once

// "Use an AI provider": the page on which the user picks the AI that
// answers chats and sets each choice up in place: the managed AI, the
// on-device model pages, this computer's engines, the user's computers,
// the home hub, five own-key cloud providers, the fallback order, the
// on-device models and the own-key token usage. The stateful boxes are
// built once and keep what was typed while the rest redraws.

#include "features/settings/presentation/widgets/on_device_models_status.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class HubDeviceTokenBox;
class QLabel;
class QVBoxLayout;
class UseAiByoCard;
class UseAiHubInstallBox;
class UseAiProviderCard;
class UseAiProviderController;
class UseAiTestBox;

class UseAiProviderScreen final : public QWidget {
  Q_OBJECT
public:
  explicit UseAiProviderScreen(QWidget* parent = nullptr);
  ~UseAiProviderScreen() override;

  UseAiProviderController& controller() const { return *m_controller; }
  // Builds the page (the start runs the first load and the refresh timer).
  void start();
  // Where the on-device models card reads its figures (before it is built).
  void setModelsSources(OnDeviceModelsStatus::Sources sources) { m_modelsSources = std::move(sources); }
  // The 17 models offered for Ollama on this computer.
  static QStringList ollamaModels();
  static void registerRoutes();

  QCoro::Task<> openAndRefresh();
  QCoro::Task<> openOnDeviceAndRefresh();

private:
  void buildSections();
  void refresh();
  // The cards' bodies, made when first opened in view.
  void fillHalvix();
  void fillComputers();
  void makeHubBody();
  void fillHub();
  void renewModelsStatus();
  QWidget* useButton(const QString& label, const QString& provider, bool deviceControl);
  void use(const QString& provider, bool deviceControl);

  UseAiProviderController* m_controller = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_spinner = nullptr;
  bool m_built = false;
  QLabel* m_intro = nullptr;
  UseAiProviderCard* m_halvixCard = nullptr;
  QWidget* m_halvixButtons = nullptr;
  UseAiProviderCard* m_localCard = nullptr;
  UseAiTestBox* m_localTest = nullptr;
  UseAiProviderCard* m_hubCard = nullptr;
  QWidget* m_hubTop = nullptr;
  UseAiHubInstallBox* m_hubInstall = nullptr;
  HubDeviceTokenBox* m_hubTokens = nullptr;
  QList<UseAiByoCard*> m_byoCards;
  QWidget* m_modelsSlot = nullptr;
  QWidget* m_modelsStatus = nullptr;
  OnDeviceModelsStatus::Sources m_modelsSources;
};
