#pragma once

// The home screen's AI box: a header, the exchange as bubbles (or the
// suggestions, or the invitation to set up a provider) and a composer. The
// conversation lives only in the box, which belongs to one user: another
// user gets a new box.

#include "core/design_system/halvix_accessible.h"
#include "core/runtime/clock.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class DashboardAiChatController;
class HalvixChip;
class HalvixTextField;
class HvSurface;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;
class AiSendButton;
class AiMicButton;
class HoldToTalkController;
class QAbstractButton;
class AiBubble;
class AiAnswerDocument;

class HvDashboardAiChat final : public QWidget {
  Q_OBJECT
public:
  static constexpr int bubbleListMaxHeight = 190;

  explicit HvDashboardAiChat(QString userId, QWidget* parent = nullptr);
  ~HvDashboardAiChat() override;

  QString userId() const;
  DashboardAiChatController* controller() const { return m_controller; }
  QLineEdit* composer() const;
  // What the body shows: "bubbles", "suggestions" or "setup".
  QString bodyState() const;
  QList<AiBubble*> bubbles() const;
  // The microphone beside the composer, shown while the account's "show
  // voice button" setting is on; held, it listens.
  bool showsVoiceEntrance() const;
  QAbstractButton* voiceEntrance() const;
  // Whether the microphone is listening now.
  bool isListening() const;

private:
  HoldToTalkController& holdToTalk();
  void syncVoiceEntrance();
  void restyle();
  void buildChips();
  void rebuildBubbles();
  void syncState();
  void scrollDown();
  void send();

  DashboardAiChatController* m_controller = nullptr;
  HvSurface* m_surface = nullptr;
  QWidget* m_badge = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_subtitle = nullptr;
  QToolButton* m_tune = nullptr;
  QStackedWidget* m_body = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_bubbleColumn = nullptr;
  QVBoxLayout* m_bubbleLayout = nullptr;
  QList<HalvixChip*> m_suggestions;
  QLabel* m_blurb = nullptr;
  HalvixChip* m_connect = nullptr;
  QWidget* m_setup = nullptr;
  QWidget* m_chips = nullptr;
  HalvixTextField* m_field = nullptr;
  AiSendButton* m_sendButton = nullptr;
  AiMicButton* m_micButton = nullptr;
  std::unique_ptr<HoldToTalkController> m_hold;
  bool m_atEnd = true;
  QPointer<QVariantAnimation> m_scrollAnimation;
};

// One bubble of the exchange; an answer shows its Markdown as rich text and
// opens a link when it is clicked; a long press on it offers to report it.
// A reader finds it as text: the message, then its caption.
class AiBubble final : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  static constexpr int maxWidth = 280;
  static constexpr int longPressMs = 500;

  AiBubble(bool isUser, QString text, QString caption, QWidget* parent = nullptr);
  ~AiBubble() override;
  bool isUser() const { return m_isUser; }
  QString text() const { return m_text; }
  QString caption() const { return m_caption; }
  void setCaption(const QString& caption);
  // The caption's face: italic, in a family that has the caption's script.
  QFont captionFont() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  // An answer reads as its words, its links as links.
  HalvixAccessibleState accessibleState() const override {
    HalvixAccessibleState s;
    s.role = QAccessible::StaticText;
    s.name = m_spoken;
    s.description = m_caption;
    return s;
  }
  void accessibleActivate() override {}
  QList<HalvixAccessibleLink> accessibleLinks() const override;

Q_SIGNALS:
  void longPressed();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QRectF bubbleRect(int width) const;
  QUrl linkAt(const QPointF& position) const;
  QSizeF textSize(qreal maxTextWidth) const;
  QSizeF captionSize(qreal maxTextWidth) const;

  bool m_isUser;
  QString m_text;
  QString m_caption;
  QString m_spoken;
  // An answer's text, laid out as rich text.
  std::unique_ptr<AiAnswerDocument> m_answer;
  QUrl m_pressedLink;
  ClockTimer m_press;
};
