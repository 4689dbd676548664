// Per-object borrow flags: 0 free, n > 0 shared borrows, -1 one exclusive borrow.
//
// All changes happen under the interpreter lock; the flags only catch re-entrant use of an
// object from Python code run during argument conversion.
#pragma once

#include "python/binding/errors.hpp"

namespace tg::py {

using BorrowFlag = Py_ssize_t;

class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowFlag& flag) : flag_(flag) {
    // Public texts, kept word for word on purpose.
    if (flag_ == -1) raise(PyExc_RuntimeError, "Already mutably borrowed");
    ++flag_;
  }
  ~SharedBorrow() { --flag_; }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;

 private:
  BorrowFlag& flag_;
};

class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowFlag& flag) : flag_(flag) {
    if (flag_ != 0) raise(PyExc_RuntimeError, "Already borrowed");
    flag_ = -1;
  }
  ~ExclusiveBorrow() { flag_ = 0; }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

 private:
  BorrowFlag& flag_;
};

}  // namespace tg::py
