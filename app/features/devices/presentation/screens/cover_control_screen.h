#pragma once

// Drives one motorised cover: the picker of the user's devices of the kind,
// the state card and the open, stop, close and position controls.

#include <QPointer>
#include <QVariant>
#include <QWidget>

class CoverControlController;
class DashboardScaffold;
class QLabel;
class QVBoxLayout;

// The state word as a coloured pill.
class CoverStatePill : public QWidget {
public:
  CoverStatePill(QString label, QColor color, QWidget* parent = nullptr);
  const QString& label() const { return m_label; }
  const QColor& color() const { return m_color; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QFont pillFont() const;
  QString m_label;
  QColor m_color;
};

class CoverControlScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit CoverControlScreen(QVariant arguments, QWidget* parent = nullptr);

  CoverControlController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }

private:
  void scheduleRender();
  void render();
  QWidget* buildCard();
  void showDrag();

  CoverControlController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QPointer<QWidget> m_content;
  QPointer<QLabel> m_number;
  QPointer<QLabel> m_sliderValue;
  QPointer<QLabel> m_caption;
  bool m_renderQueued = false;
};
