#pragma once

// The test dialog of one model on one host: one prompt at a time, the
// answer or the error in a box. On this computer it can answer through the
// app's tools ("Halvix AI"), and for the on-device engine and Ollama load
// the model into memory first and unload it again. `show` completes when
// the dialog closes.

#include "features/ai_host/services/model_inventory_service.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class EnterToSendField;
class QScrollArea;
class HalvixButton;
class HalvixSegmented;
class QLabel;

class TestModelDialog {
public:
  static QCoro::Task<> show(QWidget* context, QString engineId, QString engineLabel, QString modelId,
                            QString hostDeviceId, bool isLocal);
};

// The dialog's content and actions; `close` ends the dialog.
class TestModelDialogView : public QWidget {
  Q_OBJECT
public:
  TestModelDialogView(QString engineId, QString engineLabel, QString modelId, std::optional<QString> hostDeviceId,
                      bool isLocal, std::function<void()> close, QWidget* parent = nullptr);
  ~TestModelDialogView() override;

  bool isRunning() const { return m_running; }
  bool isLoading() const { return m_loading; }
  bool isLoaded() const { return m_loaded; }
  std::optional<QString> result() const { return m_result; }
  std::optional<QString> error() const { return m_error; }
  bool canLoadToggle() const;
  // Tests give their own inventory; the default loads through the engines.
  void setInventory(std::unique_ptr<ModelInventoryService> inventory) { m_inventory = std::move(inventory); }

  QCoro::Task<> run();
  QCoro::Task<> loadThenTest();
  QCoro::Task<> unload();

private:
  void refresh();
  InventoryModel inventoryModel() const;

  QString m_engineId;
  QString m_engineLabel;
  QString m_model;
  std::optional<QString> m_host;
  bool m_local = true;
  std::function<void()> m_close;
  std::unique_ptr<ModelInventoryService> m_inventory;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  bool m_running = false;
  bool m_loading = false;
  bool m_loaded = false;
  bool m_withSkills = false;
  std::optional<QString> m_result;
  std::optional<QString> m_error;

  EnterToSendField* m_field = nullptr;
  QWidget* m_loadingRow = nullptr;
  QWidget* m_resultBox = nullptr;
  QLabel* m_resultText = nullptr;
  QWidget* m_errorBox = nullptr;
  QScrollArea* m_scroll = nullptr;
  QLabel* m_errorText = nullptr;
  HalvixButton* m_closeButton = nullptr;
  HalvixButton* m_loadButton = nullptr;
  HalvixButton* m_testButton = nullptr;
};
