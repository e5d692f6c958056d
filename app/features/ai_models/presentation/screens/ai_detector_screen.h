#pragma once

// The AI detector page ("/dashboard/ai-detector"): three tabs over one
// controller. Pictures lists the labels with their server pictures and
// offline drafts; Train Model sends training runs; AI Runner watches and
// drives the detector runner of this computer, which outlives the page.

#include "features/ai_models/presentation/controller/ai_detector_controller.h"
#include "features/ai_models/presentation/widgets/picture_image_cache.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

class LocalAiRunnerService;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class QLabel;
class HalvixButton;

class AiDetectorScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  // Ports left empty are the page's own dialogs, camera, picker and editor;
  // `runner` is the session's when not given.
  explicit AiDetectorScreen(AiDetectorPorts ports = {}, LocalAiRunnerService* runner = nullptr, QWidget* parent = nullptr);
  ~AiDetectorScreen() override;

  AiDetectorController* controller() const { return m_controller; }
  QTabBar* tabs() const { return m_tabs; }
  // Redraws now instead of on the next turn of the event loop.
  void renderNow();
  // Decodes run once per picture; for the benchmark and the tests.
  int imagesDecoded() const { return m_images.decoded(); }

private:
  AiDetectorPorts fillPorts(AiDetectorPorts ports);
  QWidget* buildPicturesTab();
  QWidget* buildTrainingTab();
  QWidget* buildRunnerTab();
  void scheduleRender();
  void retranslate();
  void renderPictures();
  void renderTraining();
  void renderRunner();
  QWidget* labelCard(const LabelType& label, QWidget* parent);
  QWidget* pictureThumb(const LabelType& label, const PictureItem& picture, QWidget* parent);
  QWidget* draftThumb(const LabelType& label, const PendingDraft& draft, QWidget* parent);
  QImage pictureImage(const PictureItem& picture);
  QImage draftImage(const PendingDraft& draft);
  void previewPicture(const PictureItem& picture);
  void clearColumn(QVBoxLayout* column);
public:
  // How long a row body takes to fade in (200 ms; tests slow it down).
  static void setFadeMs(int ms) { fadeMs = ms; }

private:
  // Fades a row body in over what is left of `fadeMs`.
  void fadeIn(QWidget* box, qint64 doneMs);

  AiDetectorController* m_controller = nullptr;
  LocalAiRunnerService* m_runner = nullptr;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  bool m_renderQueued = false;
  static inline int fadeMs = 200;
  // What each row's body last showed (closed, loading or loaded) and since when.
  struct RowState {
    int state = 0;
    qint64 changedAtMs = -1000000;  // long before the page opened
  };
  QHash<QString, RowState> m_rowStates;
  QElapsedTimer m_sinceOpened;
  PictureImageCache m_images;
  QHash<QString, bool> m_fetching;

  QTabBar* m_tabs = nullptr;
  QStackedWidget* m_pages = nullptr;
  // Pictures
  QWidget* m_picturesSpinner = nullptr;
  QWidget* m_picturesList = nullptr;
  QVBoxLayout* m_rows = nullptr;
  QLineEdit* m_newLabel = nullptr;
  QComboBox* m_newType = nullptr;
  HalvixButton* m_uploadAll = nullptr;
  // Training
  QVBoxLayout* m_trainTop = nullptr;
  QVBoxLayout* m_trainBottom = nullptr;
  QComboBox* m_model = nullptr;
  QComboBox* m_trainOn = nullptr;
  QPlainTextEdit* m_notes = nullptr;
  HalvixButton* m_startTraining = nullptr;
  // Runner
  QLabel* m_runnerStatus = nullptr;
  HalvixButton* m_run = nullptr;
  HalvixButton* m_stop = nullptr;
  QPlainTextEdit* m_log = nullptr;
};
