#pragma once

// The page of one detector model: its facts, its assignment to cameras
// (labels, people to alert, channels, cooldown, where it runs) and a run now
// on this computer with its output. Closing the page cancels a run.

#include "features/cameras/presentation/controller/ai_model_detail_state.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class HalvixButton;
class HalvixFlowLayout;
class HalvixSpinner;
class HalvixTextField;

class AiModelDetailScreen : public QWidget {
  Q_OBJECT
public:
  AiModelDetailScreen(AiModelDto model, const QSet<QString>& unavailableCameraIds, AiModelDetailPorts ports = {},
                      QWidget* parent = nullptr);
  ~AiModelDetailScreen() override;

  AiModelDetailState& state() { return *m_state; }
  // The product's ports: this computer's webcams and the Python runner.
  static AiModelDetailPorts productPorts();

  // The run's output panel: read-only and selectable, white on black, in the
  // system's fixed font at 12 pt.
  static QPlainTextEdit* makeOutputPanel(QWidget* parent);
  // Adds `chunk` at the panel's end exactly as received and follows it.
  static void appendOutput(QPlainTextEdit* panel, const QString& chunk);

  void showScheduleDialog();
  void showServiceOptions();

private:
  void build();
  void refresh();
  void renderCameras();
  void renderLabels();
  void renderPeople();
  void renderMode();
  void renderRun();
  QPlainTextEdit* outputPanel();
  static bool drawnAlready(std::optional<QString>& drawn, const QString& now);
  QWidget* card(const QString& heading, QVBoxLayout*& body, const QString& name);
  void infoRow(QVBoxLayout* into, const QString& caption, const QString& value);

  AiModelDetailState* m_state;
  HalvixSpinner* m_spinner = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_cameraBox = nullptr;
  QVBoxLayout* m_cameraRows = nullptr;
  QWidget* m_labelBox = nullptr;
  HalvixFlowLayout* m_labelFlow = nullptr;
  QLabel* m_noLabels = nullptr;
  QWidget* m_peopleHost = nullptr;
  QVBoxLayout* m_peopleBox = nullptr;
  QList<QWidget*> m_channelChips;
  HalvixTextField* m_cooldown = nullptr;
  QComboBox* m_mode = nullptr;
  QLabel* m_modeNote = nullptr;
  HalvixButton* m_save = nullptr;
  HalvixButton* m_run = nullptr;
  HalvixButton* m_cancel = nullptr;
  HalvixButton* m_schedule = nullptr;
  HalvixButton* m_service = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_error = nullptr;
  QVBoxLayout* m_runBox = nullptr;
  QPlainTextEdit* m_output = nullptr;  // made with the first output
  bool m_rendering = false;
  // What the camera rows, the label chips and the people were made from.
  std::optional<QString> m_drawnCameras;
  std::optional<QString> m_drawnLabels;
  std::optional<QString> m_drawnPeople;
  std::optional<QString> m_drawnModes;
};
