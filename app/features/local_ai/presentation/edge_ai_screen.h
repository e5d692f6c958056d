#pragma once

// The page behind "/dashboard/edge-ai". While on-device AI is off it asks to
// switch it on; once on, it starts the local AI preparation (once per
// process) and shows the local AI home page. It follows the switch while
// open, so turning it off elsewhere brings the prompt back.

#include <QWidget>

class QStackedLayout;

namespace localai {

class EdgeAiScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "EdgeAiScreen";
  explicit EdgeAiScreen(QWidget* parent = nullptr);
  ~EdgeAiScreen() override;
  static void registerRoute();
  // Whether this process has started the preparation from this screen.
  static bool hasBooted();
  // The prompt's action: store the switch, then prepare.
  void enable();

private:
  void follow();
  static void bootOnce();
  QWidget* buildPrompt();

  QStackedLayout* m_faces = nullptr;
  QWidget* m_prompt = nullptr;
  QWidget* m_home = nullptr;
};

}  // namespace localai
