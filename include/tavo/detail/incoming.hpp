// layer: std
/// \file
/// \brief The endless sequence of a listener's accepted connections, one implementation for the
/// TCP and the local listener (`net::Incoming`, `net::local::Incoming`): every item is the result
/// of `accept()`, without the peer's address. The listener must outlive it.
#pragma once

#include <optional>
#include <utility>

#include <tavo/fmt.hpp>
#include <tavo/io/error.hpp>
#include <tavo/iter.hpp>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::net::detail {

template <class Listener, class Stream>
class Incoming : public iter::NextRange<Incoming<Listener, Stream>, io::Result<Stream>> {
 public:
  /// Over `listener`.
  explicit Incoming(const Listener& listener) noexcept : listener_(&listener) {}
  /// The next connection (waiting for it), or its error; never none.
  std::optional<io::Result<Stream>> next() {
    return listener_->accept().map([](auto&& accepted) { return std::move(accepted.first); });
  }
  /// `Incoming { listener: TcpListener { .. } }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_struct("Incoming").field("listener", *listener_).finish();
  }

 private:
  const Listener* listener_;
};

} // namespace tavo::inline TAVO_ABI::net::detail
