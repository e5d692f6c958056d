#pragma once

// The cameras screen's AI Config tab: the Background AI switch, the face
// pictures' refresh and Save; a summary of the configured cameras; and one
// collapsible card per camera with its watched faces (as chips), the
// notification interval and accuracy, and the people alerted with their
// channels and labels. Cards are made as they scroll into view. The tab
// owns no configuration: it shows the screen's AI configuration and hands
// every edit to it.

#include "features/cameras/presentation/controller/ai_config_previews.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class CamerasScreenState;
class CameraAiConfigState;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class HalvixButton;
class HalvixSwitch;
class QToolButton;
class CameraAiCard;

class AiConfigView : public QWidget {
  Q_OBJECT
public:
  explicit AiConfigView(CamerasScreenState& screen, QWidget* parent = nullptr);
  ~AiConfigView() override;

  AiConfigPreviews& previews() { return *m_previews; }
  // Cards made so far (cards below the fold are made when scrolled to).
  int builtCards() const;
  CameraAiCard* cardFor(const QString& cameraKey) const;
  // Shows the state's current values (also queued after each change).
  void refresh();

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void scheduleRefresh();
  // Makes the cards of the slots in view; `place` lays the list out first.
  void buildVisibleCards(bool place = true);
  void rebuildCameraList();

  CamerasScreenState& m_screen;
  CameraAiConfigState& m_config;
  AiConfigPreviews* m_previews = nullptr;
  QLabel* m_status = nullptr;
  HalvixSwitch* m_switch = nullptr;
  QToolButton* m_refresh = nullptr;
  QWidget* m_refreshSpinner = nullptr;
  HalvixButton* m_save = nullptr;
  QLabel* m_summary = nullptr;
  QScrollArea* m_scroll = nullptr;
  QVBoxLayout* m_list = nullptr;
  QStringList m_cameraKeys;
  QList<QWidget*> m_slots;
  bool m_refreshQueued = false;
  bool m_stale = false;
  bool m_placing = false;
};

// One camera's card of the AI Config tab.
class CameraAiCard : public QWidget {
  Q_OBJECT
public:
  CameraAiCard(CamerasScreenState& screen, AiConfigPreviews& previews, QString cameraKey, QWidget* parent = nullptr);
  const QString& cameraKey() const { return m_key; }
  bool isExpanded() const { return m_body != nullptr; }
  void setExpanded(bool expanded);
  void refresh();

private:
  void buildBody();
  void refreshBody();

  CamerasScreenState& m_screen;
  AiConfigPreviews& m_previews;
  QString m_key;
  QWidget* m_headerButton = nullptr;
  QLabel* m_icon = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_labelsLine = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_chips = nullptr;
  QWidget* m_intervalHolder = nullptr;
  int m_intervalShown = -1;
  QLabel* m_accuracy = nullptr;
  QWidget* m_slider = nullptr;
  QWidget* m_people = nullptr;
  QString m_chipsSignature;
  QString m_peopleSignature;
};
