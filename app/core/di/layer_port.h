#pragma once

// A port that a lower layer holds and a layer above fills: core asks for it
// by the port's type, the shell says once for the program how each app root
// makes it (the calls feature's implementation, the route table's...), and a
// root makes it on first use and keeps it with its other services. A program
// without the shell (or a port nobody filled) gets `Fallback`, which knows of
// nothing above it. Tests install their own with `AppRoot::setPort`.
//
//   LayerPort<AccountCalls>::provide([] { return std::make_unique<CallManagerAccountCalls>(); });
//   AccountCalls& calls = LayerPort<AccountCalls>::current<NoAccountCalls>();
//
// What is provided is how the program is put together, not state: the
// makers live as long as the program and hold nothing of a root or an account.

#include "core/runtime/service_owner.h"

#include <functional>
#include <memory>
#include <utility>

template <typename Port>
class LayerPort {
public:
  using Make = std::function<std::unique_ptr<Port>()>;

  static void provide(Make make) { maker() = std::move(make); }
  static bool isProvided() { return bool(maker()); }

  // The root's port: the one installed, else the provided one (or
  // `Fallback`) made now.
  template <typename Fallback>
  static Port& current() {
    AppRoot& root = AppRoot::current();
    if (Port* port = root.find<Port>()) return *port;
    std::unique_ptr<Port> made = maker() ? maker()() : nullptr;
    if (!made) made = std::make_unique<Fallback>();
    return root.install<Port>(std::move(made));
  }

private:
  static Make& maker() {
    static Make make;
    return make;
  }
};
