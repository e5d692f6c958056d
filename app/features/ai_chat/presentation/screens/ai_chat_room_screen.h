#pragma once

// The full-screen chat with the AI assistant on "/dashboard/ai-room": the
// room sidebar as a column from 900 px and as a drawer below, the header
// with the credits pill, the transcript, and the composer with its
// attachments, model choice and the credit banner. The widget only renders
// its controller's state and forwards input.

#include "features/ai_chat/presentation/controller/ai_chat_room_controller.h"

#include <QVariantMap>
#include <QWidget>

class AiChatComposer;
class AiChatSidebar;
class AiCreditGateBanner;
class AiTranscriptModel;
class AiTranscriptView;
class QBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

class AiChatRoomScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr int wideFrom = 900;
  static constexpr const char* routeName = "/dashboard/ai-room";
  static void registerRoute();

  // `ports` replaces the screen's own dialogs where a test gives them.
  explicit AiChatRoomScreen(QVariantMap routeArguments = {}, QString initialText = {},
                            std::optional<AiChatRoomPorts> ports = std::nullopt, QWidget* parent = nullptr);
  ~AiChatRoomScreen() override;

  AiChatRoomController* controller() const { return m_controller; }
  AiTranscriptView* transcript() const { return m_transcript; }
  bool isWide() const { return m_body && m_body->width() >= wideFrom; }
  bool drawerOpen() const { return m_drawerOpen; }
  void openDrawer();
  void closeDrawer();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  AiChatRoomPorts screenPorts();
  void buildHeader();
  void apply();
  void applyTexts();
  void restyle();
  void place();
  void showMessageMenu(int row, const QPoint& globalPos);
  QWidget* buildHero();
  QWidget* buildResumeFailed();

  AiChatRoomController* m_controller = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_chat = nullptr;
  QWidget* m_headerHost = nullptr;
  QBoxLayout* m_headerLayout = nullptr;
  QWidget* m_header = nullptr;
  QString m_headerShape;
  QToolButton* m_pill = nullptr;
  AiChatSidebar* m_sidebar = nullptr;
  QWidget* m_scrim = nullptr;
  QStackedWidget* m_stack = nullptr;
  QWidget* m_skeleton = nullptr;
  QWidget* m_failed = nullptr;
  QWidget* m_hero = nullptr;
  QList<QPushButton*> m_chips;
  QPushButton* m_retry = nullptr;
  QPushButton* m_newChat = nullptr;
  QLabel* m_failedText = nullptr;
  QLabel* m_heroTitle = nullptr;
  QLabel* m_heroSubtitle = nullptr;
  AiTranscriptModel* m_model = nullptr;
  AiTranscriptView* m_transcript = nullptr;
  QLabel* m_thinking = nullptr;
  AiCreditGateBanner* m_banner = nullptr;
  AiChatComposer* m_composer = nullptr;
  bool m_drawerOpen = false;
  bool m_wasBusy = false;
  // The room whose replies were read out, and how many messages it held
  // then (-1 while it loads).
  QString m_spokenRoom;
  qsizetype m_spokenCount = -1;
  bool m_applyQueued = false;
};
