// Copies of long sequences that can be stopped: a copy of 10^8 values takes a good part of a
// second (most of it faulting in the fresh storage), so it is made in blocks with a Ctrl-C
// check between them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "runtime/error.hpp"
#include "runtime/interrupt.hpp"

namespace tg {

template <class T, class A>
void append_in_blocks(std::vector<T, A>& out, std::span<const T> src) {
  constexpr std::size_t block = (std::size_t{8} << 20) / sizeof(T);  // 8 MiB
  for (std::size_t begin = 0; begin < src.size(); begin += block) {
    if (begin > 0) check_interrupt();
    const std::size_t end = src.size() - begin > block ? begin + block : src.size();
    out.insert(out.end(), src.begin() + static_cast<std::ptrdiff_t>(begin),
               src.begin() + static_cast<std::ptrdiff_t>(end));
  }
}

template <class T, class A>
std::vector<T, A> copy_in_blocks(const std::vector<T, A>& src) {
  std::vector<T, A> out;
  reserve_checked(out, src.size());
  append_in_blocks(out, std::span<const T>(src));
  return out;
}

}  // namespace tg
