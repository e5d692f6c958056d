#pragma once

// A state a service keeps for the code of one source file, made the first
// time it is asked for and destroyed with the service. The service names
// the state's type, so it can only be asked for as what it is; the type may
// be the file's own, declared beside the slot and defined in the file, since
// the slot destroys it the way it was made. A service made at start-up does
// no work until its states are used.
//
//   struct JobQueue;                                    // the service's header
//   LazyState<JobQueue> jobs;
//   JobQueue& queue() { return Holder::instance().jobs.get(); }   // the file

#include <memory>
#include <utility>

template <typename T>
class LazyState {
public:
  LazyState() = default;
  LazyState(const LazyState&) = delete;
  LazyState& operator=(const LazyState&) = delete;

  // The state, made with T's default constructor on first use.
  T& get() {
    if (!m_value) m_value = Owned(new T(), &destroy);
    return *m_value;
  }
  // The state, made from what `make` gives on first use.
  template <typename Make>
  T& get(Make make) {
    if (!m_value) m_value = Owned(new T(make()), &destroy);
    return *m_value;
  }

private:
  static void destroy(T* value) { delete value; }

  using Owned = std::unique_ptr<T, void (*)(T*)>;
  Owned m_value{nullptr, nullptr};
};
