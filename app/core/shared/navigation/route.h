#pragma once

// One entry of the navigator's stack: its name and arguments, how it enters
// and leaves, the page it shows and the result its pusher awaits.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class Navigator;
class RouteHost;

struct RouteSettings {
  QString name;
  QVariant arguments;
};

// Fade lengths; zero means the route appears or leaves at once.
struct RouteTransition {
  Millis in{0};
  Millis out{0};

  static RouteTransition instant() { return {}; }
  static RouteTransition fade() { return {Millis(220), Millis(160)}; }
  bool operator==(const RouteTransition&) const = default;
};

class Route {
public:
  // A page covers what lies below; a dialog or sheet leaves it visible under
  // a scrim.
  enum class Kind { page, dialog, sheet };
  using Builder = std::function<QWidget*(Route& route)>;
  // Asked before a pop that may be refused; false keeps the route.
  using WillPop = std::function<QCoro::Task<bool>()>;

  Route(RouteSettings settings, Builder builder, Kind kind = Kind::page,
        RouteTransition transition = RouteTransition::instant());
  virtual ~Route();
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  const RouteSettings& settings() const { return m_settings; }
  QString name() const { return m_settings.name; }
  QVariant arguments() const { return m_settings.arguments; }
  Kind kind() const { return m_kind; }
  bool isOpaque() const { return m_kind == Kind::page; }
  RouteTransition transition() const { return m_transition; }

  // What logs call a route without a name.
  QString typeName() const { return m_typeName; }
  void setTypeName(const QString& name) { m_typeName = name; }

  bool barrierDismissible() const { return m_barrierDismissible; }
  void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }

  void setWillPop(WillPop willPop) { m_willPop = std::move(willPop); }
  bool hasWillPop() const { return static_cast<bool>(m_willPop); }

  // The page once the route is on a navigator.
  QWidget* page() const { return m_page; }
  // Where the page goes, from the moment the route is being installed: a
  // builder that makes its page there at once spares moving the whole page
  // in after it is built, which restyles every widget of it.
  QWidget* host() const;
  Navigator* navigator() const;
  bool isCurrent() const;

  // The route whose page holds `widget`, or null.
  static Route* of(const QWidget* widget);

private:
  friend class Navigator;

  RouteSettings m_settings;
  Builder m_builder;
  Kind m_kind;
  RouteTransition m_transition;
  QString m_typeName = QStringLiteral("PageRoute");
  bool m_barrierDismissible = true;
  WillPop m_willPop;
  QPointer<QWidget> m_page;
  QPointer<RouteHost> m_host;
  QPointer<QWidget> m_navigator;
  // For a dialog or sheet: where the keyboard was before it came, and goes back to.
  QPointer<QWidget> m_focusBefore;
  // Its name, to find the control again if the page under was made anew meanwhile.
  QString m_focusBeforeName;
  Completer<QVariant> m_result;
};
