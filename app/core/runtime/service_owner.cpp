/*
 * Keeps each service in a slot numbered by its type, and the order of creation in m_order, which
 * teardown walks from the back. Constructors and destructors of services may call back into the
 * owner, so a slot is emptied before its object is destroyed and is looked up again afterwards.
 * AppRoot adds the process-wide pointer and the steps that run before the services go.
 */
#include "core/runtime/service_owner.h"

#include <QtGlobal>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace {
std::size_t g_nextSlot = 0;
AppRoot* g_root = nullptr;
}  // namespace

std::size_t ServiceSlots::next() { return g_nextSlot++; }

QString ServiceSlots::typeName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  QString name = QString::fromLatin1(status == 0 && readable ? readable : type.name());
  std::free(readable);
  return name;
}

ServiceOwner::~ServiceOwner() { destroyAll(); }

ServiceOwner::Slot& ServiceOwner::slotAt(std::size_t slot) {
  // Growing the vector moves the slots, so a Slot reference must not be kept across code that may
  // ask for another service.
  if (slot >= m_slots.size()) m_slots.resize(slot + 1);
  return m_slots[slot];
}

void ServiceOwner::beginBuilding(std::size_t slot, const std::type_info& type) {
  Slot& s = slotAt(slot);
  if (s.building)
    throw std::logic_error(("service cycle: " + ServiceSlots::typeName(type) + " needs itself to be built").toStdString());
  s.building = true;
}

void ServiceOwner::endBuilding(std::size_t slot) { slotAt(slot).building = false; }

void ServiceOwner::place(std::size_t slot, void* object, std::unique_ptr<HolderBase> holder, const std::type_info& type) {
  // The one in the place goes first; it may reach for services itself.
  std::unique_ptr<HolderBase> old;
  {
    Slot& s = slotAt(slot);
    old = std::move(s.holder);
    s.object = nullptr;
  }
  // Noted before the old service's destructor runs, since that may change m_order. With the order
  // A, B, replacing A leaves A, B.
  const bool wasPlaced = std::find(m_order.begin(), m_order.end(), slot) != m_order.end();
  old.reset();
  Slot& s = slotAt(slot);
  if (s.object) {
    // The old one's destructor made a new one meanwhile: that one goes too.
    auto stray = std::move(s.holder);
    s.object = nullptr;
    stray.reset();
  }
  Slot& fresh = slotAt(slot);
  fresh.object = object;
  fresh.holder = std::move(holder);
  fresh.type = &type;
  if (!wasPlaced && std::find(m_order.begin(), m_order.end(), slot) == m_order.end()) m_order.push_back(slot);
}

void ServiceOwner::destroySlot(std::size_t slot) {
  if (slot >= m_slots.size() || !m_slots[slot].object) return;
  m_order.erase(std::remove(m_order.begin(), m_order.end(), slot), m_order.end());
  auto holder = std::move(m_slots[slot].holder);
  // Emptied before the destructor runs: a request for this service from there builds a new one,
  // which joins the end of m_order and is met by the loop in destroyAll().
  m_slots[slot].object = nullptr;
  holder.reset();
}

void ServiceOwner::destroyAll() {
  while (!m_order.empty()) destroySlot(m_order.back());
}

QStringList ServiceOwner::serviceNames() const {
  QStringList names;
  for (std::size_t slot : m_order) names.append(ServiceSlots::typeName(*m_slots[slot].type));
  return names;
}

AppRoot::AppRoot() {
  if (g_root) qFatal("AppRoot: a second root while one exists");
  g_root = this;
}

AppRoot::~AppRoot() {
  close();
  // close() has set the flag back to false. The second pass takes what was made since, and g_root
  // goes last so that destructors can still call current().
  m_closing = true;
  destroyAll();
  g_root = nullptr;
}

void AppRoot::close() {
  m_closing = true;
  // The list is taken out first, so a step that registers another does not disturb the loop.
  for (auto& step : std::exchange(m_atClose, {})) {
    try {
      if (step) step();
    } catch (...) {
      // A teardown step must not stop the others; the services still go.
    }
  }
  destroyAll();
  m_closing = false;
}

AppRoot& AppRoot::current() {
  if (!g_root) qFatal("AppRoot: no root (the program or the test makes one before anything runs)");
  return *g_root;
}

AppRoot* AppRoot::currentOrNull() { return g_root; }
