#pragma once

#include "core/design_system/widgets/halvix_overlays.h"

#include <QLabel>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

// Records the snack bars instead of showing them.
class RecordingPresenter : public HalvixOverlayPresenter {
public:
  struct Shown {
    QWidget* window;
    std::unique_ptr<QWidget> bar;
    Millis duration;
  };
  QCoro::Task<QVariant> present(QWidget*, Request) override { co_return QVariant(); }
  void showSnackBar(QWidget* context, QWidget* bar, Millis duration) override {
    shown.push_back(Shown{context ? context->window() : nullptr, std::unique_ptr<QWidget>(bar), duration});
  }
  QString lastText() const {
    if (shown.empty()) return {};
    auto* label = shown.back().bar->findChild<QLabel*>("halvix-snackbar-message");
    return label ? label->text() : QString();
  }
  std::vector<Shown> shown;
};
