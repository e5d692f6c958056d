#pragma once

// Holds the dialogs and sheets the code under test opens, as real panels in
// a window, until the test presses one of their buttons or dismisses them;
// snack bars are recorded.

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"

#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

class PanelHarness : public HalvixOverlayPresenter {
public:
  struct Panel {
    Kind kind;
    std::unique_ptr<QWidget> widget;
    Completer<QVariant> result;
  };

  QCoro::Task<QVariant> present(QWidget*, Request request) override {
    auto panel = std::make_shared<Panel>();
    panel->kind = request.kind;
    Completer<QVariant> result = panel->result;
    panel->widget.reset(request.build([result](const QVariant& value) mutable { result.complete(value); }));
    panel->widget->resize(520, 640);
    panel->widget->show();
    panels.push_back(panel);
    const QVariant answer = co_await result.future();
    // A test may have taken the panel's widget for a picture of its own.
    if (panel->widget) panel->widget->hide();
    co_return answer;
  }
  void showSnackBar(QWidget*, QWidget* bar, Millis) override {
    auto* label = bar->findChild<QLabel*>("halvix-snackbar-message");
    snacks.append(label ? label->text() : QString());
    delete bar;
  }

  // The panel opened last that is still open.
  Panel* open() const {
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
      if (!(*it)->result.isCompleted()) return it->get();
    return nullptr;
  }
  // An outside tap, back or Escape.
  void dismiss() {
    if (Panel* p = open()) p->result.complete(QVariant());
  }
  // The title of the open panel.
  QString title() const {
    Panel* p = open();
    auto* label = p ? p->widget->findChild<QLabel*>("halvix-overlay-title") : nullptr;
    return label ? label->text() : QString();
  }

  std::vector<std::shared_ptr<Panel>> panels;
  QStringList snacks;
};
