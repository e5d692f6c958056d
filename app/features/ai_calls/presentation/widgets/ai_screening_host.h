#pragma once

// The live screening panel under every page: the host sits on the window's
// "ai-call-screening-host" layer and docks the overlay at the bottom centre
// while a call is screened and the app lock does not cover the app. The
// layer keeps that band for it, so the pages end above it and the panel
// covers none of their controls; at most a share of the window high, its
// transcript scrolls. The overlay follows the shared controller and draws
// the panel, whose buttons follow the page's in Tab order.

#include "features/ai_calls/live/ai_screening_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AiCallTranscriptView;
class HalvixButton;
class QHBoxLayout;
class QLabel;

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
  AiCallTranscriptView* transcript() const { return m_transcript; }
  // A new line, or one gone, while nothing else of the panel changed.
  void setLines(const QList<TranscriptLine>& lines);
  // In a short window the buttons stand beside the title, leaving the
  // height to the transcript and the page.
  void setCompact(bool compact);
  bool isCompact() const { return m_compact; }
  // Whether the title stays on one line beside the buttons at `width`.
  bool fitsCompact(int width) const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QLabel* m_title = nullptr;
  QHBoxLayout* m_titleRow = nullptr;
  QHBoxLayout* m_buttonRow = nullptr;
  bool m_compact = false;
  HalvixButton* m_takeOver = nullptr;
  HalvixButton* m_end = nullptr;
  AiCallTranscriptView* m_transcript = nullptr;
};

class AiScreeningOverlay : public QWidget {
public:
  AiScreeningOverlay(AiScreeningController* controller, QString userLabel, QWidget* parent = nullptr);
  AiScreeningPanel* panel() const { return m_panel; }

private:
  void rebuild();
  void endCall(bool wasEnded);

  // What the panel was built for besides its lines: while it stays the
  // same, a change of the lines updates the panel in place.
  struct Shape {
    quint64 call = 0;
    ScreeningPhase phase = ScreeningPhase::idle;
    bool notSilenced = false;
    std::optional<QString> error;
    bool endEnabled = true;
    bool operator==(const Shape&) const = default;
  };

  QPointer<AiScreeningController> m_controller;
  QString m_userLabel;
  AiScreeningPanel* m_panel = nullptr;
  Shape m_shape;
};

class AiScreeningHost : public QWidget {
public:
  static constexpr int padding = 12;
  static constexpr int maxWidth = 520;
  // The most of the window's height the docked panel takes; in a window
  // shorter than `compactBelow` (large text, a small screen) the panel is
  // compact and takes less.
  static constexpr qreal maxShare = 0.42;
  static constexpr int compactBelow = 560;
  static constexpr qreal compactShare = 0.34;
  static constexpr int transcriptHeight = 220;

  // `controller` defaults to AiCallLive's shared one.
  explicit AiScreeningHost(QWidget* parent, AiScreeningController* controller = nullptr);
  // Fills the window's screening layer.
  static AiScreeningHost* attach();

  AiScreeningOverlay* overlay() const { return m_overlay; }
  // What the host shows now: a screened call the app lock does not cover.
  bool showing() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The panel's height changed (a line came, its width settled): placed again.
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void follow();
  void place();
  void reserve(int height);

  QPointer<AiScreeningController> m_controller;
  AiScreeningOverlay* m_overlay = nullptr;
};
