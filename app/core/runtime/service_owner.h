#pragma once

// An owner of services, one instance per type: each is created on first use
// (or installed), and all are destroyed in reverse order of creation, so a
// service outlives everything that was created after it and may use it.
//
//   auto& prefs = owner.get<Preferences>();    // created now unless it exists
//   owner.install(std::make_unique<FakeStore>());  // replaces, old one destroyed
//
// A service's constructor may get other services (they are created first and
// so destroyed later); getting itself while it is being built is a cycle and
// throws. A destructor that gets a service which is already gone makes a new
// one, which goes in the same teardown.
//
// `AppRoot` (what the process keeps) and `AccountSession` (what one account
// keeps) are the two owners. Everything runs on the UI thread.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace ServiceSlots {
// A dense number per service type, the same for the whole process.
std::size_t next();
template <typename T>
std::size_t of() {
  static const std::size_t slot = next();
  return slot;
}
// The readable name of a type, for diagnostics.
QString typeName(const std::type_info& type);
}  // namespace ServiceSlots

class ServiceOwner {
public:
  ServiceOwner() = default;
  ServiceOwner(const ServiceOwner&) = delete;
  ServiceOwner& operator=(const ServiceOwner&) = delete;
  virtual ~ServiceOwner();

  template <typename T>
  T* find() const {
    const std::size_t slot = ServiceSlots::of<T>();
    return slot < m_slots.size() ? static_cast<T*>(m_slots[slot].object) : nullptr;
  }

  // Puts `service` in T's place; the one there before (if any) is destroyed
  // first. The installed one keeps the old one's place in the teardown order
  // when there was one, else it is the newest.
  template <typename T>
  T& install(std::unique_ptr<T> service) {
    T* raw = service.get();
    place(ServiceSlots::of<T>(), raw, std::make_unique<Holder<T>>(std::move(service)), typeid(T));
    return *raw;
  }

  // Destroys T now when it exists.
  template <typename T>
  void destroy() {
    destroySlot(ServiceSlots::of<T>());
  }
  void destroySlot(std::size_t slot);

  // Destroys every service, newest first (also those made meanwhile).
  void destroyAll();

  // The names of the living services, oldest first.
  QStringList serviceNames() const;
  int serviceCount() const { return static_cast<int>(m_order.size()); }

protected:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <typename T>
  struct Holder final : HolderBase {
    explicit Holder(std::unique_ptr<T> p) : object(std::move(p)) {}
    std::unique_ptr<T> object;
  };

  // Creates T in this owner with `make` when it does not exist yet.
  template <typename T, typename Make>
  T& getOr(Make&& make) {
    const std::size_t slot = ServiceSlots::of<T>();
    if (slot < m_slots.size() && m_slots[slot].object) return *static_cast<T*>(m_slots[slot].object);
    beginBuilding(slot, typeid(T));
    std::unique_ptr<T> made;
    try {
      made = make();
    } catch (...) {
      endBuilding(slot);
      throw;
    }
    endBuilding(slot);
    T* raw = made.get();
    place(slot, raw, std::make_unique<Holder<T>>(std::move(made)), typeid(T));
    return *raw;
  }

private:
  struct Slot {
    void* object = nullptr;
    std::unique_ptr<HolderBase> holder;
    // Named only when the names are asked for: reading every type's name at
    // start would page in a name table nothing else reads.
    const std::type_info* type = nullptr;
    bool building = false;
  };

  void beginBuilding(std::size_t slot, const std::type_info& type);
  void endBuilding(std::size_t slot);
  void place(std::size_t slot, void* object, std::unique_ptr<HolderBase> holder, const std::type_info& type);
  Slot& slotAt(std::size_t slot);

  std::vector<Slot> m_slots;
  std::vector<std::size_t> m_order;  // creation order of the living services
};

// What the process keeps: configuration, preferences, secure store, logs and
// crash reports, connectivity, theme, locale, language packs, LAN discovery,
// app links, the navigator, and the holder of the account session. The
// program makes one before anything else runs and destroys it last; tests
// get a fresh one for every test. There is never more than one.
struct StartupState;

class AppRoot final : public ServiceOwner {
public:
  // Only an owner builds process services; constructors that want to be
  // reached only through `instance()` take this key.
  class Key {
    friend class AppRoot;
    Key() = default;
  };

  AppRoot();
  ~AppRoot() override;
  // Takes the services down now: the close steps, then every service newest
  // first. The root stays current and is as new afterwards: what is asked
  // for later is made anew (a destructor that reaches for a service still
  // finds one, gone with the root).
  void close();

  // The root of the process. It is a fault to ask while there is none.
  static AppRoot& current();
  static AppRoot* currentOrNull();

  // T of this root, made on first use.
  template <typename T>
  T& get() {
    return getOr<T>([] {
      if constexpr (std::is_constructible_v<T, Key>)
        return std::unique_ptr<T>(new T(Key{}));
      else
        return std::unique_ptr<T>(new T());
    });
  }

  // A port of the process: `Port`'s place holds whatever was installed, else
  // a `Default` made on first use (the platform's own implementation).
  template <typename Port, typename Default>
  Port& port() {
    return getOr<Port>([] { return std::unique_ptr<Port>(new Default()); });
  }
  // Installs `service` in `Port`'s place, or with null puts the default back
  // (at next use).
  template <typename Port>
  void setPort(std::unique_ptr<Port> service) {
    if (service)
      install<Port>(std::move(service));
    else
      destroy<Port>();
  }

  // The place of a listed service whose own `instance()` fills it (with a
  // default made from the build's settings) and which tests replace: empty
  // until then, one per service type.
  template <typename T>
  std::unique_ptr<T>& slot() {
    return getOr<Slot<T>>([] { return std::make_unique<Slot<T>>(); }).service;
  }

  // Whether the root is being taken down (services then go, newest first).
  bool isClosing() const { return m_closing; }

  // Runs `step` first when the root is taken down, while every service is
  // still there (the account session ends so, before the process's
  // services). Only for services of the root, which live as long as it.
  void atClose(std::function<void()> step) { m_atClose.push_back(std::move(step)); }

private:
  // A plain value the root keeps for the runtime and for the composition
  // root, one per tag type; `make` gives its first value. Everything else
  // the process keeps is state of a listed service (app_root_services.h),
  // so only these reach it:
  friend class SqliteConnection;              // the database files open in the process
  friend StartupState& startupState();        // how far the program's start got
  template <typename Tag, typename T>
  T& value() {
    return getOr<Kept<Tag, T>>([] { return std::make_unique<Kept<Tag, T>>(); }).value;
  }
  template <typename Tag, typename Make>
  auto& value(Make make) {
    using T = decltype(make());
    return getOr<Kept<Tag, T>>([&make] { return std::unique_ptr<Kept<Tag, T>>(new Kept<Tag, T>{make()}); }).value;
  }

  template <typename Tag, typename T>
  struct Kept {
    T value{};
  };
  template <typename T>
  struct Slot {
    std::unique_ptr<T> service;
  };

  bool m_closing = false;
  std::vector<std::function<void()>> m_atClose;
};
