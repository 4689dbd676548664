// Stopping long work early: long loops ask the host, at bounded intervals, whether the running
// call must stop (for Python: Ctrl-C), and unwind when it must.
//
// The core knows nothing of the host. The host installs one hook; without a hook nothing is ever
// interrupted. A stop unwinds with `Interrupted`, which carries nothing: the host has recorded
// the reason itself (the binding layer: the pending KeyboardInterrupt). It is deliberately not a
// std::exception, so that no handler for ordinary failures takes it for one. Work that unwinds
// this way must leave its inputs as they were, which holds for every operation that builds its
// result in fresh storage.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg {

struct Interrupted {};

// Returns true when the current call must stop.
using InterruptHook = bool (*)() noexcept;

void set_interrupt_hook(InterruptHook hook) noexcept;

// Asks the hook now; throws Interrupted when it says stop.
void check_interrupt();

// For loops: counts units of work and asks the hook once every `every` units, so that the check
// costs nothing measurable in a tight loop. Choose `every` so that that much work takes well under
// 0.1 s on a slow machine (the default suits loops of a few nanoseconds to a microsecond a unit).
class InterruptPoll {
 public:
  explicit InterruptPoll(std::uint32_t every = std::uint32_t{1} << 16) noexcept
      : every_(every == 0 ? 1 : every), left_(every_) {}

  void tick(std::uint32_t units = 1) {
    if (left_ > units) {
      left_ -= units;
      return;
    }
    left_ = every_;
    check_interrupt();
  }

 private:
  std::uint32_t every_;
  std::uint32_t left_;
};

// Runs body(j) for j = 0 .. n-1, ticking `poll` once per block of indices, so that the loop over
// a block is free of the check.
template <class Body>
void for_each_index(std::size_t n, InterruptPoll& poll, Body&& body) {
  constexpr std::size_t block = 1024;
  for (std::size_t begin = 0; begin < n; begin += block) {
    const std::size_t end = n - begin > block ? begin + block : n;
    poll.tick(static_cast<std::uint32_t>(end - begin));
    for (std::size_t j = begin; j < end; ++j) body(j);
  }
}

}  // namespace tg
