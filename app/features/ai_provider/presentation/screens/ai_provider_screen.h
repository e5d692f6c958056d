#pragma once

// The user's AI provider page. The provider choices come with the provider
// setup screens; until then the page leads to sharing this computer's AI.

#include <QWidget>

#include <qcoro/qcorotask.h>

class AiProviderScreen : public QWidget {
public:
  static constexpr const char* routeName = "AiProviderScreen";
  explicit AiProviderScreen(QWidget* parent = nullptr);
  // The route table builds this page for its name (the dashboard's AI card opens it so).
  static void registerRoute();
  // Pushes the page above `from` and completes when it closes.
  static QCoro::Task<> open(QWidget* from);
};
