#pragma once

// The call screens' parts as the Messages screen places them: the group
// view, the no-answer page and the pieces of the incoming-call stage. The
// call screens replace these plain ones; they show the names and the
// actions they are given and nothing they do not know (no video until the
// calls engine brings frames). The one-to-one console is the real one.

#include "core/widgets/calls/call_video_renderer.h"
#include "core/widgets/calls/halvix_call_console.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

enum class CallNoAnswerAction { callAgain, message, voiceMessage, videoMessage, cancel };

enum class CallVisualState { ringingIn, ringingOut, connecting, live, ended };

namespace CallMetrics {
// The smaller of 0.62 × width and width − 40, within 120 … 300.
double apertureFor(double screenWidth);
}  // namespace CallMetrics

// A stable hue from 0 to 359 for a caller (0 for an empty id).
int callSeedFor(const QString& callerId);

// The group call view, given my camera's renderer, each participant's camera
// and screen renderers and how to name and picture a participant: here one
// line per participant's name.
class GroupCallView : public QWidget {
  Q_OBJECT
public:
  using NameOf = std::function<QString(const QString& userId)>;
  using PictureOf = std::function<std::optional<QString>(const QString& userId)>;
  GroupCallView(CallVideoRenderer* local, const CallRendererMap& cameras, const CallRendererMap& screens, NameOf name,
                PictureOf picture, CallActions actions, QWidget* parent = nullptr);
};

// The full page after a call nobody answered; it ends with one of its five choices.
class CallNoAnswerScreen : public QWidget {
  Q_OBJECT
public:
  CallNoAnswerScreen(QString name, std::optional<QString> avatar, QWidget* parent = nullptr);
  std::function<void(CallNoAnswerAction)> onChosen;
};

// The circle with the caller's monogram.
class CallAperture : public QWidget {
  Q_OBJECT
public:
  CallAperture(int diameter, CallVisualState state, QString name, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_name;
};

// The caller's name above a status line.
class CallIdentityBlock : public QWidget {
  Q_OBJECT
public:
  CallIdentityBlock(QString name, QString status, Qt::Alignment alignment, QWidget* parent = nullptr);
};

// The small line at the top of a stage.
class CallBrandLine : public QWidget {
  Q_OBJECT
public:
  explicit CallBrandLine(QString text, QWidget* parent = nullptr);
};

// Decline and answer.
class CallAnswerPills : public QWidget {
  Q_OBJECT
public:
  CallAnswerPills(std::function<void()> onAnswer, std::function<void()> onDecline, bool video, int size,
                  QWidget* parent = nullptr);
};

// The bottom dock of a stage.
class CallControlDock : public QWidget {
  Q_OBJECT
public:
  explicit CallControlDock(QWidget* content, QWidget* parent = nullptr);
};

// The full backdrop of a call, tinted by the caller.
class CallStage : public QWidget {
  Q_OBJECT
public:
  CallStage(CallVisualState state, QWidget* middle, int hueSeed, CallBrandLine* brand, CallControlDock* dock,
            double intensity, QWidget* parent = nullptr);
  double intensity() const { return m_intensity; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_seed;
  double m_intensity;
};
