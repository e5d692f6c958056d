#pragma once

// The design system's overlays: the confirmation dialog, the modal bottom
// sheet and the snack bar. Dialogs and sheets are routes of the navigator
// that holds the caller (through the overlay presenter), and their results
// can be awaited.

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/clock.h"

#include <QIcon>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

// Puts modal panels and snack bars on screen. The default lays them over the
// caller's window; the shell installs one that pushes them as routes of the
// caller's navigator.
class HalvixOverlayPresenter {
public:
  enum class Kind { dialog, sheet };
  using Close = std::function<void(const QVariant& result)>;
  // Builds the panel; `close` ends the overlay with a result.
  using Builder = std::function<QWidget*(const Close& close)>;
  struct Request {
    Kind kind = Kind::dialog;
    Builder build;
    bool dismissible = true;
    QString name;
  };

  virtual ~HalvixOverlayPresenter() = default;
  // Completes with what the panel closed with; an invalid value when it was
  // dismissed (outside tap, back or Escape) or its window went away.
  virtual QCoro::Task<QVariant> present(QWidget* context, Request request) = 0;
  virtual void showSnackBar(QWidget* context, QWidget* bar, Millis duration) = 0;

  static HalvixOverlayPresenter& instance();
  // The default, which lays overlays over the caller's window.
  static HalvixOverlayPresenter& inWindow();
  // Null puts the default back: the shell's (setDefault), else in-window.
  static void setInstance(HalvixOverlayPresenter* presenter);
  static void setDefault(HalvixOverlayPresenter* presenter);
};

struct HalvixDialogOptions {
  HalvixButtonVariant confirmVariant = HalvixButtonVariant::primary;
  // Empty keeps "Cancel".
  QString cancelLabel;
  HalvixButtonVariant cancelVariant = HalvixButtonVariant::ghost;
  std::function<void()> onConfirm;
};

class HalvixDialog {
public:
  using Options = HalvixDialogOptions;

  // Only a boolean result type gets the answer (true on confirm, false on
  // Cancel); every other type, and a dismissal, completes with nothing.
  template <typename T>
  static constexpr bool wantsAnswer() {
    return std::is_same_v<std::remove_cvref_t<T>, bool> || std::is_same_v<std::remove_cvref_t<T>, std::optional<bool>>;
  }

  template <typename T = std::monostate>
  static QCoro::Task<std::optional<T>> show(QWidget* context, QString title, QWidget* content, QString confirmLabel,
                                            Options options = Options()) {
    const QVariant answer = co_await open(context, std::move(title), content, std::move(confirmLabel),
                                          std::move(options), wantsAnswer<T>());
    if constexpr (wantsAnswer<T>()) {
      if (answer.isValid()) co_return T(answer.toBool());
    }
    co_return std::nullopt;
  }

  // The panel alone, for the presenter and for tests; `close` gets the answer.
  static QWidget* buildPanel(const QString& title, QWidget* content, const QString& confirmLabel,
                             const Options& options, const std::function<void(bool)>& close);

private:
  static QCoro::Task<QVariant> open(QWidget* context, QString title, QWidget* content, QString confirmLabel,
                                    Options options, bool wantsAnswer);
};

class HalvixBottomSheet {
public:
  // `build` makes the content and gets the sheet's `close`.
  using ContentBuilder = std::function<QWidget*(const HalvixOverlayPresenter::Close& close)>;

  template <typename T = QVariant>
  static QCoro::Task<std::optional<T>> show(QWidget* context, ContentBuilder build, QString title,
                                            bool isScrollControlled = false) {
    const QVariant result = co_await open(context, std::move(build), std::move(title), isScrollControlled);
    if (!result.isValid()) co_return std::nullopt;
    if constexpr (std::is_same_v<T, QVariant>)
      co_return result;
    else
      co_return result.value<T>();
  }

  static QWidget* buildPanel(QWidget* content, const QString& title, bool isScrollControlled, int screenHeight);

private:
  static QCoro::Task<QVariant> open(QWidget* context, ContentBuilder build, QString title, bool isScrollControlled);
};

class HalvixSnackbar {
public:
  static constexpr Millis kDisplayTime{4000};
  // Shown on the caller's window and not awaited; it closes by itself.
  static void show(QWidget* context, const QString& message, HalvixTone tone = HalvixTone::neutral,
                   const QIcon& icon = {}, Millis duration = kDisplayTime);
  static QWidget* buildBar(const QString& message, HalvixTone tone, const QIcon& icon);
  // Marks controls at the window's bottom that a bar must not cover (the
  // bottom bar, a call's end button, a sheet): while they show, bars stand
  // above them.
  static void keepClearOf(QWidget* widget);
  static bool keepsClear(const QWidget* widget);
  // What of `focus` has the keyboard, in `window`'s coordinates: the widget,
  // or a list's current row where it shows (nothing when it is scrolled away).
  static QRect keyboardRect(const QWidget* window, const QWidget* focus);

  // Where a window docks its bar: the part of it the pages lie in, at whose
  // foot a bar floats. A bar lies over the pages and never takes room from
  // them: a page keeps its place while a message comes and goes. Without a
  // dock (a window the shell does not frame) a bar lies at the window's foot.
  // `within` is the window, or the widget that fills it and holds the pages.
  struct Dock {
    QWidget* area = nullptr;
  };
  using DockFinder = std::function<Dock(QWidget* within)>;
  static void setDockFinder(DockFinder finder);
  // The part of `within` the pages lie in, at whose foot a bar docks; null
  // when it has none.
  static QWidget* dockArea(QWidget* within);
  // Where in `window` a bar (`bar`, which may not be placed yet) at most
  // `maxWidth` wide, and as tall as `heightFor` its width, stands: centred at
  // the dock's foot, beside a drawer that is open, above what bars keep clear
  // of, and above the control that has the keyboard where there is room.
  static QRect placeIn(QWidget* window, const QWidget* bar, int maxWidth, const std::function<int(int width)>& heightFor);
  // Has `changed` run (in a later turn, once for many) while `owner` lives,
  // whenever the keyboard moves or what bars in `window` keep clear of moves,
  // shows, hides or goes. The answer takes in what came since: a bar calls it
  // as it places itself.
  static std::function<void()> followWhatBarsAvoid(QWidget* window, QObject* owner, std::function<void()> changed);
};
