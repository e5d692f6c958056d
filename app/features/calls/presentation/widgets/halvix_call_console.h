#pragma once

// The full-window screen of a one-to-one voice or video call: the main
// picture (the peer, my own camera, or a shared screen with its sharer's
// camera), the self-view card, the peer's name with the call's status or
// timer, the quality pill and the connection banner, the top bar, the six
// controls and the red end button, and the reactions flying over it all.
// Its host (the messages screen's call surface) gives it the three
// renderers it binds and the minimise, end and add-people actions; the
// console never closes itself.

#include "features/calls/presentation/widgets/call_console_controller.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class CallReactionOverlay;

struct CallActions {
  std::function<void()> minimize, endCall, addPeople;
};

class HalvixCallConsole : public QWidget {
  Q_OBJECT
public:
  HalvixCallConsole(CallVideoRenderer* local, CallVideoRenderer* remote, CallVideoRenderer* screen, QString peerName,
                    std::optional<QString> peerAvatar, CallActions actions, QWidget* parent = nullptr,
                    std::unique_ptr<CallConsoleCalls> calls = nullptr);
  ~HalvixCallConsole() override;

  QString peerName() const { return m_name; }
  // The host's newer name and picture of the same peer.
  void setPeer(const QString& name, const std::optional<QString>& avatar);
  HalvixCallConsoleController& controller() { return *m_controller; }
  CallReactionOverlay* reactionOverlay() const { return m_reactions; }
  // Draws the console as it stands now (the benchmarks' frame).
  void refresh();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Tab shows the controls first, so it reaches them.
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

private:
  class Scrim;
  class SelfCard;
  class SelfHandle;
  struct Main;

  void buildChrome();
  // Hears the Tab of the widget around the console, which holds the keys.
  void watchHolder();
  void renderMain();
  void renderSelf();
  void renderBanners();
  void renderTopBar();
  void renderControls();
  void applyFade();
  // Whether the keyboard is on one of the console's controls.
  bool controlHasFocus() const;
  void place();
  // Lays the controls out for `width`; the height the rows past the first take.
  int wrapControls(int width);
  QWidget* videoSurface(CallVideoRenderer* renderer, bool mirror, CallVideoFit fit, bool mine, bool capture,
                        const QString& key, QWidget* parent);
  QWidget* backdrop(int radius, bool withName, bool paused, const QString& name, std::optional<QString> avatar,
                    QWidget* parent);
  struct CardPlan {
    QString key;
    std::function<QWidget*(QWidget*)> build;
  };
  CardPlan cardPlan();
  void installPorts();
  QCoro::Task<> presentSheet(CallConsoleSheet sheet);
  QCoro::Task<> presentViewer(CallConsoleViewerRequest request);

  CallVideoRenderer* m_local;
  CallVideoRenderer* m_remote;
  CallVideoRenderer* m_screen;
  QString m_name;
  std::optional<QString> m_avatar;
  CallActions m_actions;
  HalvixCallConsoleController* m_controller;
  CallFade m_fade;

  QWidget* m_main = nullptr;
  QString m_mainKey;
  Scrim* m_scrim = nullptr;
  SelfCard* m_card = nullptr;
  QString m_cardKey;
  SelfHandle* m_handle = nullptr;
  CallRoundControl* m_switchCamera = nullptr;
  CallRoundControl* m_effects = nullptr;
  QWidget* m_sharingBanner = nullptr;
  QWidget* m_peerSharingBanner = nullptr;
  QLabel* m_peerSharingText = nullptr;
  QWidget* m_connectionBanner = nullptr;
  QString m_connectionKey;
  QWidget* m_topBar = nullptr;
  QLabel* m_nameLabel = nullptr;
  QLabel* m_statusLabel = nullptr;
  CallQualityPill* m_pill = nullptr;
  QWidget* m_bottom = nullptr;
  QWidget* m_capsule = nullptr;
  QList<QWidget*> m_capsuleControls;
  CallRoundControl* m_more = nullptr;
  CallRoundControl* m_reactionsButton = nullptr;
  CallRoundControl* m_camera = nullptr;
  CallRoundControl* m_audio = nullptr;
  CallRoundControl* m_mic = nullptr;
  CallRoundControl* m_assistant = nullptr;
  CallRoundControl* m_end = nullptr;
  // The controls in their Tab order.
  // Controls may go before the console (rebuilt, or taken with a sheet).
  QList<QPointer<QWidget>> m_tabChain;
  QMetaObject::Connection m_focusWatch;
  bool m_keyboardOnControls = false;
  CallReactionOverlay* m_reactions = nullptr;
  QPointer<QWidget> m_viewer;
  QPointer<QWidget> m_holder;
};
