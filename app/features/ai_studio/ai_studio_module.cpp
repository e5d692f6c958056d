/*
 * Plugs the AI studio into the app: its chat rooms page gets a route and a screen registration,
 * and the inbox gets an assistant mode through a layer port. The inbox makes assistants from the
 * provided factory, and each one has its own controller, shared by its page, start, dispose and
 * histories dialog.
 */
#include "features/ai_studio/ai_studio_module.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/di/layer_port.h"
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"
#include "features/ai_studio/presentation/screens/ai_chat_rooms_screen.h"
#include "features/ai_studio/presentation/widgets/ai_chat_histories_dialog.h"
#include "features/ai_studio/presentation/widgets/ai_studio_view.h"
#include "features/messages/services/inbox_assistant.h"

#include <QPointer>

#include <memory>

namespace {
// The inbox's assistant mode: the studio's view on a controller of its own.
class StudioInboxAssistant final : public InboxAssistant {
public:
  // The controller is a child of the assistant, so it is deleted with it.
  explicit StudioInboxAssistant(QObject* owner) : InboxAssistant(owner), m_studio(new AiStudioController({}, this)) {}

  QWidget* page(QWidget* parent) override { return new AiStudioView(m_studio, parent); }
  QCoro::Task<> start() override { return m_studio->start(); }
  void dispose() override { m_studio->dispose(); }

  // After the first wait only guarded locals are used, not members: the assistant, and the
  // controller with it, may be destroyed meanwhile. If the widget or controller is gone by then,
  // no dialog is presented.
  QCoro::Task<> showHistories(QWidget* over) override {
    QPointer<QWidget> context(over);
    QPointer<AiStudioController> studio(m_studio);
    co_await studio->prepareHistoryDialog();
    if (!context || !studio) co_return;
    HalvixOverlayPresenter::Request request;
    request.name = QStringLiteral("ai-chat-histories");
    request.build = [studio](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      return new AiChatHistoriesDialog(studio, [close] { close(QVariant()); });
    };
    (void)co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  }

private:
  AiStudioController* m_studio;
};

class StudioInboxAssistants final : public InboxAssistants {
public:
  InboxAssistant* make(QObject* owner) override { return new StudioInboxAssistant(owner); }
};
}  // namespace

void AiStudioModule::install(AppModules::Module& app) {
  LayerPort<InboxAssistants>::provide([] { return std::make_unique<StudioInboxAssistants>(); });
  using E = RouteEntrance;
  app.route("/dashboard/ai-rooms", "AiChatRoomsScreen", {E::menu()});
  app.screens([] {
    AiChatRoomsScreen::registerRoute();
  });
}
