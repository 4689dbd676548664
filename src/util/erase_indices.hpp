#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace tg {

// Removes the elements at `indices` (strictly ascending, each below v.size()) in one pass; the
// rest keep their order. Same result as removing them one by one from the largest to the
// smallest.
template <class T, class A>
void erase_indices(std::vector<T, A>& v, std::span<const std::size_t> indices) {
  if (indices.empty()) return;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    if (indices[k] >= v.size()) fail(index_message(v.size(), indices[k]));
    if (k > 0 && indices[k] <= indices[k - 1]) fail("indices to remove must be strictly ascending");
  }
  std::size_t write = indices[0];
  std::size_t next = 0;  // next index to skip
  for (std::size_t read = indices[0]; read < v.size(); ++read) {
    if (next < indices.size() && read == indices[next]) {
      ++next;
      continue;
    }
    v[write++] = std::move(v[read]);
  }
  v.resize(write);
}

}  // namespace tg
