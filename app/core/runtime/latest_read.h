#pragma once

// Keeps only the newest answer of each kind of read.
//
// Reads are never cancelled, so an older read may finish after a newer one of the same kind. Each read takes a
// ticket when it starts; when its answer arrives it stores the answer only while its ticket is still the newest
// of its kind. `clear` makes every running read stale at once (for instance when the subject of the reads
// changes). Owned by whoever starts the reads; lives on the UI thread.
//
//   const auto ticket = m_reads.start(Read::Rows);
//   auto rows = co_await gateway.rows();
//   if (!m_reads.isLatest(ticket)) co_return;   // a newer read owns the result

#include <QtGlobal>

#include <type_traits>
#include <unordered_map>

class LatestRead {
public:
  struct Ticket {
    int kind = 0;
    quint64 generation = 0;
    quint64 epoch = 0;
  };

  // Starts a read of `kind`: every earlier ticket of that kind stops being the latest.
  Ticket start(int kind = 0) { return Ticket{kind, ++m_generations[kind], m_epoch}; }

  template <typename Kind>
    requires std::is_enum_v<Kind>
  Ticket start(Kind kind) {
    return start(static_cast<int>(kind));
  }

  // True while no read of the same kind started after this one and `clear` has not run since.
  bool isLatest(const Ticket& ticket) const {
    if (ticket.epoch != m_epoch) return false;
    const auto it = m_generations.find(ticket.kind);
    return it != m_generations.end() && it->second == ticket.generation;
  }

  // Makes every running read of every kind stale.
  void clear() {
    ++m_epoch;
    m_generations.clear();
  }

private:
  std::unordered_map<int, quint64> m_generations;
  quint64 m_epoch = 0;
};
