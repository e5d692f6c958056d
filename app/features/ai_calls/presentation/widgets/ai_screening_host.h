#pragma once

// The live screening panel over every page: the host sits on the window's
// "ai-call-screening-host" layer and shows the overlay at the bottom centre
// while a call is screened and the app lock does not cover the app; the
// overlay follows the shared controller and draws the panel.

#include "features/ai_calls/live/ai_screening_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class HalvixButton;

class AiScreeningPanel : public QWidget {
public:
  struct Inputs {
    QList<TranscriptLine> lines;
    std::function<void()> onTakeOver;
    std::function<void()> onEndCall;
    QString userLabel = QStringLiteral("you");
    bool takingOver = false;
    bool notSilenced = false;
    std::optional<QString> error;
    bool endEnabled = true;
  };
  explicit AiScreeningPanel(Inputs inputs, QWidget* parent = nullptr);

  HalvixButton* takeOverButton() const { return m_takeOver; }
  HalvixButton* endButton() const { return m_end; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  HalvixButton* m_takeOver = nullptr;
  HalvixButton* m_end = nullptr;
};

class AiScreeningOverlay : public QWidget {
public:
  AiScreeningOverlay(AiScreeningController* controller, QString userLabel, QWidget* parent = nullptr);
  AiScreeningPanel* panel() const { return m_panel; }

private:
  void rebuild();
  void endCall(bool wasEnded);

  QPointer<AiScreeningController> m_controller;
  QString m_userLabel;
  AiScreeningPanel* m_panel = nullptr;
};

class AiScreeningHost : public QWidget {
public:
  static constexpr int padding = 12;
  static constexpr int maxWidth = 520;

  // `controller` defaults to AiCallLive's shared one.
  explicit AiScreeningHost(QWidget* parent, AiScreeningController* controller = nullptr);
  // Fills the window's screening layer.
  static AiScreeningHost* attach();

  AiScreeningOverlay* overlay() const { return m_overlay; }
  // What the host shows now: a screened call the app lock does not cover.
  bool showing() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void follow();
  void place();

  QPointer<AiScreeningController> m_controller;
  AiScreeningOverlay* m_overlay = nullptr;
};
