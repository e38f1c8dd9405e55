// layer: core
/// \file
/// The single-threaded mutable cell with borrows checked at run time (RefCell), and the errors of
/// its fallible borrows. Any number of shared borrows, or one mutable borrow, may be alive at a
/// time; `borrow`/`borrow_mut` panic when that rule would break ("already mutably borrowed:
/// BorrowError", "already borrowed: BorrowMutError" at the caller's position), `try_borrow*`
/// return the error instead. A cell is not thread-safe: it belongs to one thread at a time.
///
/// Example (examples/doc/cell.cpp):
/// \include cell.cpp
#pragma once

#include <utility>

#include <tavo/result.hpp>

/// Single-threaded mutable cells with borrows checked at run time.
namespace tavo::inline TAVO_ABI::cell {

/// The error of try_borrow(): the cell is mutably borrowed, so it cannot be borrowed at all.
/// Display is "already mutably borrowed", Debug `BorrowError`.
struct BorrowError {
  /// The fixed text "already mutably borrowed".
  Str description() const noexcept { return "already mutably borrowed"; }
  /// Display: "already mutably borrowed".
  friend TAVO_API fmt::Result fmt_display(const BorrowError& e, fmt::Formatter& f);
  /// Debug. It shows `BorrowError`.
  friend TAVO_API fmt::Result fmt_debug(const BorrowError& e, fmt::Formatter& f);
};

/// The error of try_borrow_mut(): the cell is borrowed, so it cannot be borrowed mutably. Display
/// is "already borrowed", Debug `BorrowMutError`.
struct BorrowMutError {
  /// The fixed text "already borrowed".
  Str description() const noexcept { return "already borrowed"; }
  /// Display: "already borrowed".
  friend TAVO_API fmt::Result fmt_display(const BorrowMutError& e, fmt::Formatter& f);
  /// Debug. It shows `BorrowMutError`.
  friend TAVO_API fmt::Result fmt_debug(const BorrowMutError& e, fmt::Formatter& f);
};

/// What a cell's Debug shows in place of its value while it is mutably borrowed.
inline constexpr Str BORROWED_PLACEHOLDER = "<borrowed>";

template <class T>
class RefCell;

/// A shared borrow of a RefCell's value; releases it when destroyed. Movable (the moved-from Ref
/// holds no borrow), not copyable: clone() takes a second borrow. Debug is the value's.
template <class T>
class Ref {
 public:
  /// Takes o's borrow; o is left holding none.
  Ref(Ref&& o) noexcept : value_(std::exchange(o.value_, nullptr)), flag_(o.flag_) {}
  /// Not assignable.
  Ref& operator=(Ref&&) = delete;
  /// Releases the borrow.
  ~Ref() {
    if (value_) --*flag_;
  }
  /// A second shared borrow of the same value.
  Ref clone() const noexcept {
    ++*flag_;
    return Ref(value_, flag_);
  }
  /// The borrowed value.
  const T& operator*() const noexcept { return *value_; }
  /// The borrowed value's members.
  const T* operator->() const noexcept { return value_; }
  /// The borrowed value's address.
  const T* get() const noexcept { return value_; }

  /// Debug: the borrowed value's.
  friend fmt::Result fmt_debug(const Ref& r, fmt::Formatter& f) {
    const auto a = fmt::debug_arg(*r.value_);
    return a.formatter(a.value, f);
  }

 private:
  friend class RefCell<T>;
  Ref(const T* v, isize* flag) noexcept : value_(v), flag_(flag) {}
  const T* value_;
  isize* flag_;
};

/// The one mutable borrow of a RefCell's value; releases it when destroyed. Movable (the
/// moved-from RefMut holds no borrow), not copyable. Debug is the value's.
template <class T>
class RefMut {
 public:
  /// Takes o's borrow; o is left holding none.
  RefMut(RefMut&& o) noexcept : value_(std::exchange(o.value_, nullptr)), flag_(o.flag_) {}
  /// Not assignable.
  RefMut& operator=(RefMut&&) = delete;
  /// Releases the borrow.
  ~RefMut() {
    if (value_) *flag_ = 0;
  }
  /// The borrowed value.
  T& operator*() const noexcept { return *value_; }
  /// The borrowed value's members.
  T* operator->() const noexcept { return value_; }
  /// The borrowed value's address.
  T* get() const noexcept { return value_; }

  /// Debug: the borrowed value's.
  friend fmt::Result fmt_debug(const RefMut& r, fmt::Formatter& f) {
    const auto a = fmt::debug_arg(*r.value_);
    return a.formatter(a.value, f);
  }

 private:
  friend class RefCell<T>;
  RefMut(T* v, isize* flag) noexcept : value_(v), flag_(flag) {}
  T* value_;
  isize* flag_;
};

namespace detail {
// Out of line so the borrow paths stay a compare and a branch.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void borrow_failed(const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void borrow_mut_failed(const Location& loc);
struct BorrowedPlaceholder {
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str(BORROWED_PLACEHOLDER); }
};
} // namespace detail

// The borrow flag counts shared borrows (> 0) or marks the one mutable borrow (-1). Borrowing
// goes through a const cell: the checked borrows are what makes mutation through it sound.
/// A value of type T with borrows checked at run time: any number of shared borrows (Ref) or one
/// mutable borrow (RefMut) at a time. Neither copyable nor movable; not thread-safe.
template <class T>
class RefCell {
 public:
  /// A cell holding a T made from `args`.
  template <class... A>
  constexpr explicit RefCell(A&&... args) : value_(std::forward<A>(args)...) {}
  /// @{
  /// Neither copyable nor movable: borrows point into it.
  RefCell(const RefCell&) = delete;
  RefCell& operator=(const RefCell&) = delete;

  /// @}
  /// A shared borrow. Panics at the caller's location with
  /// "already mutably borrowed: BorrowError" while the value is mutably borrowed.
  Ref<T> borrow(TAVO_CALLER_PARAMS) const {
    if (flag_ < 0) [[unlikely]]
      detail::borrow_failed(TAVO_CALLER);
    ++flag_;
    return Ref<T>(&value_, &flag_);
  }
  /// The mutable borrow. Panics at the caller's location with "already borrowed: BorrowMutError"
  /// while any borrow is alive.
  RefMut<T> borrow_mut(TAVO_CALLER_PARAMS) const {
    if (flag_ != 0) [[unlikely]]
      detail::borrow_mut_failed(TAVO_CALLER);
    flag_ = -1;
    return RefMut<T>(&value_, &flag_);
  }
  /// A shared borrow, or BorrowError while the value is mutably borrowed.
  Result<Ref<T>, BorrowError> try_borrow() const {
    if (flag_ < 0) return Err(BorrowError{});
    ++flag_;
    return Ref<T>(&value_, &flag_);
  }
  /// The mutable borrow, or BorrowMutError while any borrow is alive.
  Result<RefMut<T>, BorrowMutError> try_borrow_mut() const {
    if (flag_ != 0) return Err(BorrowMutError{});
    flag_ = -1;
    return RefMut<T>(&value_, &flag_);
  }

  /// Replaces the value and returns the old one; panics as borrow_mut does.
  T replace(T value, TAVO_CALLER_PARAMS) const {
    if (flag_ != 0) [[unlikely]]
      detail::borrow_mut_failed(TAVO_CALLER);
    return std::exchange(value_, std::move(value));
  }
  /// The value, leaving T's default in its place.
  /// It panics as borrow_mut does.
  T take(TAVO_CALLER_PARAMS) const requires std::is_default_constructible_v<T> {
    if (flag_ != 0) [[unlikely]]
      detail::borrow_mut_failed(TAVO_CALLER);
    return std::exchange(value_, T());
  }
  /// Exclusive access through an exclusive reference to the cell: no check needed.
  T& get_mut() noexcept { return value_; }
  /// Consumes the cell's value (moved out; the cell keeps a moved-from T).
  T into_inner() && { return std::move(value_); }
  /// Whether any borrow is alive (for assertions and tests).
  bool is_borrowed() const noexcept { return flag_ != 0; }

  /// Debug. It shows `RefCell { value: <value's Debug> }`, or `RefCell { value: <borrowed> }` while
  /// mutably borrowed.
  friend fmt::Result fmt_debug(const RefCell& c, fmt::Formatter& f) {
    auto s = f.debug_struct("RefCell");
    if (c.flag_ < 0) {
      return s.field("value", detail::BorrowedPlaceholder{}).finish();
    }
    auto b = c.borrow();
    return s.field("value", *b).finish();
  }

 private:
  mutable T value_;
  mutable isize flag_ = 0;
};

} // namespace tavo::cell
