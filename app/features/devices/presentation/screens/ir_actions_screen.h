#pragma once

// An infrared device's weekly plan of keys: its own title bar, the master
// switch and Save, the add row (day set, typed time, key) and a card per
// day. It renders `IRActionsController` and forwards input to it.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class HalvixButton;
class HalvixTextField;
class IRActionsController;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class IRActionsScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit IRActionsScreen(QVariant arguments, QWidget* parent = nullptr);

  IRActionsController* controller() const { return m_controller; }
  void rebuild();

private:
  void scheduleRender();
  QWidget* form();
  QWidget* dayCard(const QString& day);
  // What is wrong with the typed time, in the reader's words; none when it can be added.
  std::optional<QString> timeProblem() const;

  IRActionsController* m_controller;
  QLabel* m_title = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QPointer<QWidget> m_content;
  QPointer<HalvixButton> m_add;
  QPointer<HalvixTextField> m_time;
  bool m_renderQueued = false;
};
