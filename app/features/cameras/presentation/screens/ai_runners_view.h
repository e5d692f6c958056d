#pragma once

// The cameras screen's AI runners tab: a card per face or video detector
// model of the user's products; a card opens the model's detail page with
// the screen's set of cameras whose stream failed.

#include "features/cameras/presentation/controller/ai_model_detail_state.h"
#include "features/cameras/presentation/controller/ai_runners_state.h"

#include <QSet>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class HalvixSpinner;

class AiRunnersView : public QWidget {
  Q_OBJECT
public:
  // `unavailableCameraIds` is the cameras screen's own set; it outlives the tab.
  // `detailPorts` is for the detail pages it opens (the product's when left empty).
  AiRunnersView(const QSet<QString>& unavailableCameraIds, AiModelDetailPorts detailPorts = {},
                QWidget* parent = nullptr);

  AiRunnersState& state() { return *m_state; }
  // Pushes the model's detail page.
  void openModelDetail(const AiModelDto& model);

private:
  void refresh();

  AiRunnersState* m_state;
  AiModelDetailPorts m_detailPorts;
  QStackedLayout* m_stack = nullptr;
  HalvixSpinner* m_spinner = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_list = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  QLabel* m_empty = nullptr;
};
