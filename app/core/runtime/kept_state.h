#pragma once

// A state a service keeps for the code of one source file: made the first
// time it is asked for, destroyed with the service. Its type is the file's
// own (often private to it), so the service's header says what the state is
// for and the file says what it holds; a service made at start-up does no
// work until its states are used.
//
//   KeptState jobs;                                   // in the service
//   Jobs& state() { return Holder::instance().jobs.get<Jobs>(); }

#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>

class KeptState {
public:
  KeptState() = default;
  KeptState(const KeptState&) = delete;
  KeptState& operator=(const KeptState&) = delete;

  // The state, made with T's default constructor on first use.
  template <typename T>
  T& get() {
    if (!m_value) keep<T>(new T());
    return as<T>();
  }
  // The state, made from what `make` gives on first use.
  template <typename T, typename Make>
  T& get(Make make) {
    if (!m_value) keep<T>(new T(make()));
    return as<T>();
  }

private:
  template <typename T>
  void keep(T* made) {
    m_value = Owned(made, [](void* value) { delete static_cast<T*>(value); });
    m_type = &typeid(T);
  }
  template <typename T>
  T& as() {
    if (*m_type != typeid(T)) throw std::logic_error("a kept state is asked for as another type");
    return *static_cast<T*>(m_value.get());
  }

  using Owned = std::unique_ptr<void, void (*)(void*)>;
  Owned m_value{nullptr, nullptr};
  const std::type_info* m_type = nullptr;
};
