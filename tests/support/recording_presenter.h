#pragma once

#include "core/design_system/widgets/halvix_overlays.h"

#include <QLabel>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

// Records the snack bars instead of showing them. Dialogs and sheets are
// dismissed at once, or handed to `panels` when one is set.
class RecordingPresenter : public HalvixOverlayPresenter {
public:
  HalvixOverlayPresenter* panels = nullptr;
  struct Shown {
    QWidget* window;
    std::unique_ptr<QWidget> bar;
    Millis duration;
  };
  QCoro::Task<QVariant> present(QWidget* context, Request request) override {
    if (!panels) co_return QVariant();
    const QVariant result = co_await panels->present(context, std::move(request));
    co_return result;
  }
  void showSnackBar(QWidget* context, QWidget* bar, Millis duration) override {
    shown.push_back(Shown{context ? context->window() : nullptr, std::unique_ptr<QWidget>(bar), duration});
  }
  QString lastText() const {
    if (shown.empty()) return {};
    auto* label = shown.back().bar->findChild<QLabel*>("halvix-snackbar-message");
    return label ? label->text() : QString();
  }
  // Every snack bar's message, in order.
  QStringList texts() const {
    QStringList out;
    for (const auto& s : shown) {
      auto* label = s.bar->findChild<QLabel*>("halvix-snackbar-message");
      out.append(label ? label->text() : QString());
    }
    return out;
  }
  std::vector<Shown> shown;
};
