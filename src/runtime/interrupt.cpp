#include "runtime/interrupt.hpp"

namespace tg {

namespace {
InterruptHook the_hook = nullptr;  // set once at start-up, read under the host's lock
}

void set_interrupt_hook(InterruptHook hook) noexcept { the_hook = hook; }

void check_interrupt() {
  if (the_hook && the_hook()) throw Interrupted{};
}

}  // namespace tg
