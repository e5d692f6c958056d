#pragma once

// Process-wide map from a type to its instance. Services are reached through
// their own static instances; the registry only records what start-up made.

#include <any>
#include <map>
#include <memory>
#include <typeindex>

class ServiceRegistry {
  friend class AppRoot;
public:
  static ServiceRegistry& instance();

  template <typename T>
  void registerSingleton(std::shared_ptr<T> instance) {
    m_entries[std::type_index(typeid(T))] = std::move(instance);
  }
  template <typename T>
  bool contains() const {
    return m_entries.count(std::type_index(typeid(T))) > 0;
  }
  std::size_t size() const { return m_entries.size(); }
  void clear() { m_entries.clear(); }

private:
  std::map<std::type_index, std::any> m_entries;
};
