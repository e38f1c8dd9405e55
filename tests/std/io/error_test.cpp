// io::Error: texts, kinds and Debug forms of the three forms, compared with the C library's own
// strerror_r text for every error number the host knows.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include <tavo/io.hpp>

#include "std/io/io_support.hpp"

namespace tavo::io {
namespace {

using test::debug;
using test::display;

// The C library's text (the GNU strerror_r, an independent path to the same table).
std::string libc_text(int code) {
  // The GNU strerror_r may return a pointer to a static string and leave buf untouched, so the
  // text is taken from the returned pointer. The std::string copies it before buf goes out of
  // scope.
  char buf[256];
  return std::string(strerror_r(code, buf, sizeof buf));
}

// The rows stand in the order of the enumerators, so one loop can check the numeric value, the
// Debug name and the text of each kind. A kind inserted in the middle of the enum has to be
// inserted at the same place here.
TEST(IoErrorKind, TextsAndNames) {
  const struct {
    ErrorKind kind;
    const char* name;
    const char* text;
  } cases[] = {
      {ErrorKind::NotFound, "NotFound", "entity not found"},
      {ErrorKind::PermissionDenied, "PermissionDenied", "permission denied"},
      {ErrorKind::ConnectionRefused, "ConnectionRefused", "connection refused"},
      {ErrorKind::ConnectionReset, "ConnectionReset", "connection reset"},
      {ErrorKind::ConnectionAborted, "ConnectionAborted", "connection aborted"},
      {ErrorKind::NotConnected, "NotConnected", "not connected"},
      {ErrorKind::AddrInUse, "AddrInUse", "address in use"},
      {ErrorKind::AddrNotAvailable, "AddrNotAvailable", "address not available"},
      {ErrorKind::BrokenPipe, "BrokenPipe", "broken pipe"},
      {ErrorKind::AlreadyExists, "AlreadyExists", "entity already exists"},
      {ErrorKind::WouldBlock, "WouldBlock", "operation would block"},
      {ErrorKind::InvalidInput, "InvalidInput", "invalid input parameter"},
      {ErrorKind::InvalidData, "InvalidData", "invalid data"},
      {ErrorKind::TimedOut, "TimedOut", "timed out"},
      {ErrorKind::WriteZero, "WriteZero", "write zero"},
      {ErrorKind::Interrupted, "Interrupted", "operation interrupted"},
      {ErrorKind::Other, "Other", "other os error"},
      {ErrorKind::UnexpectedEof, "UnexpectedEof", "unexpected end of file"},
  };
  // The row's position must equal the enumerator's value, from NotFound at 0 to UnexpectedEof at
  // 17.
  int order = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.kind), order++) << c.name;
    EXPECT_EQ(debug(c.kind), c.name);
    EXPECT_EQ(as_str(c.kind).view(), c.text);
    // A Simple error shows the kind's text and its Debug names the kind.
    const Error e = c.kind;
    EXPECT_EQ(display(e), c.text);
    EXPECT_EQ(debug(e), std::string("Kind(") + c.name + ")");
    // Without a payload, the description falls back to the same text as Display.
    EXPECT_EQ(e.description().view(), c.text);
  }
}

// The mapping is written with the errno names, so the expectation follows whatever numbers the
// host gives them.
TEST(IoErrorKind, FromErrnoByName) {
  const struct {
    int code;
    ErrorKind kind;
  } mapped[] = {
      {EPERM, ErrorKind::PermissionDenied},
      {EACCES, ErrorKind::PermissionDenied},
      {ENOENT, ErrorKind::NotFound},
      {EINTR, ErrorKind::Interrupted},
      {EEXIST, ErrorKind::AlreadyExists},
      {EINVAL, ErrorKind::InvalidInput},
      {EPIPE, ErrorKind::BrokenPipe},
      {EAGAIN, ErrorKind::WouldBlock},
      {EWOULDBLOCK, ErrorKind::WouldBlock},
      {EADDRINUSE, ErrorKind::AddrInUse},
      {EADDRNOTAVAIL, ErrorKind::AddrNotAvailable},
      {ECONNABORTED, ErrorKind::ConnectionAborted},
      {ECONNRESET, ErrorKind::ConnectionReset},
      {ENOTCONN, ErrorKind::NotConnected},
      {ETIMEDOUT, ErrorKind::TimedOut},
      {ECONNREFUSED, ErrorKind::ConnectionRefused},
  };
  // The range begins below zero and runs far beyond the listed codes, so 0, negative and unknown
  // numbers are also held to Other.
  for (int code = -5; code < 4096; ++code) {
    ErrorKind want = ErrorKind::Other;
    // The scan doesn't stop at the first match. On Linux EAGAIN and EWOULDBLOCK are one number,
    // which is harmless because both rows give WouldBlock.
    for (const auto& m : mapped)
      if (m.code == code) want = m.kind;
    EXPECT_EQ(decode_error_kind(code), want) << code;
    EXPECT_EQ(Error::from_raw_os_error(code).kind(), want) << code;
  }
}

TEST(IoError, OsTextsMatchTheCLibrary) {
  // Every number the host has a text for, and the unknown ones around them.
  for (int code = 0; code < 4096; ++code) {
    SCOPED_TRACE(code);
    const Error e = Error::from_raw_os_error(code);
    const std::string text = libc_text(code);
    // With ENOENT, which is 2 on Linux, the expected form is "No such file or directory (os error
    // 2)". An ASSERT leaves the test at the first mismatch, so a general fault doesn't report
    // thousands of times.
    ASSERT_EQ(display(e), text + " (os error " + std::to_string(code) + ")");
    ASSERT_EQ(std::string(error_string(code).view()), text);
    // The message is quoted with the Debug escapes of strings.
    const std::string quoted = debug(tavo::Str(text));
    ASSERT_EQ(debug(e), "Os { code: " + std::to_string(code) + ", kind: " +
                            debug(decode_error_kind(code)) + ", message: " + quoted + " }");
    ASSERT_EQ(e.raw_os_error(), code);
    EXPECT_EQ(e.get_ref(), nullptr);
    EXPECT_EQ(e.source(), nullptr);
    // The description is the generic text of the kind, not the C library's message: for ENOENT it
    // is "entity not found".
    EXPECT_EQ(e.description(), as_str(e.kind()));
  }
}

TEST(IoError, OsNotFoundAndBadDescriptor) {
  const Error nf = Error::from_raw_os_error(ENOENT);
  EXPECT_EQ(nf.kind(), ErrorKind::NotFound);
  EXPECT_EQ(display(nf), libc_text(ENOENT) + " (os error " + std::to_string(ENOENT) + ")");
  // EBADF has a system text but no row in the kind mapping, so it lands in Other.
  EXPECT_EQ(Error::from_raw_os_error(EBADF).kind(), ErrorKind::Other);
  EXPECT_EQ(Error::from_raw_os_error(EAGAIN).kind(), ErrorKind::WouldBlock);
  // Pretty Debug puts each field on its own line.
  EXPECT_EQ(std::string(tavo::format("{:#?}"_f, nf).view()),
            "Os {\n    code: " + std::to_string(ENOENT) + ",\n    kind: NotFound,\n    message: " +
                debug(tavo::Str(libc_text(ENOENT))) + ",\n}");
}

TEST(IoError, LastOsErrorIsTheFailingCallsErrno) {
  ASSERT_EQ(::close(-1), -1);
  // errno has to be picked up straight after the failing call, since a later library call may
  // overwrite it.
  const Error e = Error::last_os_error();
  EXPECT_EQ(e.raw_os_error(), EBADF);
}

TEST(IoError, SimpleHasNoCodeOrPayload) {
  // The kind converts implicitly. The error isn't const because get_mut and the consuming
  // into_inner below need a mutable one.
  Error e = ErrorKind::TimedOut;
  EXPECT_EQ(display(e), "timed out");
  EXPECT_EQ(debug(e), "Kind(TimedOut)");
  EXPECT_EQ(e.raw_os_error(), std::nullopt);
  EXPECT_EQ(e.get_ref(), nullptr);
  EXPECT_EQ(e.get_mut(), nullptr);
  EXPECT_FALSE(std::move(e).into_inner().has_value());
}

TEST(IoError, CustomWithMessage) {
  Error e(ErrorKind::Other, "oh no");
  EXPECT_EQ(display(e), "oh no");
  EXPECT_EQ(debug(e), R"(Custom { kind: Other, error: "oh no" })");
  EXPECT_EQ(e.kind(), ErrorKind::Other);
  EXPECT_EQ(e.description().view(), "oh no");
  EXPECT_EQ(e.raw_os_error(), std::nullopt);
  ASSERT_NE(e.get_ref(), nullptr);
  // A bare message has nothing beneath it, so the payload exists while its source is null.
  EXPECT_EQ(e.source(), nullptr);
  auto inner = std::move(e).into_inner();
  ASSERT_TRUE(inner.has_value());
  // The cast shows how a text is held: it is wrapped in a StringError, so get_ref and into_inner
  // treat messages and error objects alike.
  const auto* msg = dynamic_cast<const StringError*>(inner->get());
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->as_str().view(), "oh no");
  // The record is gone from the error, which is now a plain value.
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
  EXPECT_EQ(e.get_ref(), nullptr);
}

TEST(IoError, CustomMessageDebugIsEscaped) {
  const Error e(ErrorKind::InvalidData, "say \"hi\"\n");
  EXPECT_EQ(display(e), "say \"hi\"\n");
  // Display passes the quotes and the newline through raw, while Debug writes each as a backslash
  // pair. The raw string literal therefore holds a backslash and an n where the message has one
  // newline.
  EXPECT_EQ(debug(e), R"(Custom { kind: InvalidData, error: "say \"hi\"\n" })");
  // Display of the message pads like text.
  EXPECT_EQ(std::string(tavo::format("[{:>6}]"_f, Error(ErrorKind::Other, "ab")).view()),
            "[    ab]");
}

// An error object with a lower-level cause.
struct Inner final : error::Error {
  fmt::Result fmt_display(fmt::Formatter& f) const override { return f.write_str("inner"); }
  fmt::Result fmt_debug(fmt::Formatter& f) const override { return f.write_str("Inner"); }
};
// Display, Debug and description return three different texts, so each check shows which method
// was reached. The pointer from source() points into the object itself and lives only as long as
// it does.
struct Outer final : error::Error {
  Inner cause_of;
  fmt::Result fmt_display(fmt::Formatter& f) const override { return f.write_str("outer"); }
  fmt::Result fmt_debug(fmt::Formatter& f) const override { return f.write_str("Outer"); }
  Str description() const override { return "outer failure"; }
  const error::Error* source() const override { return &cause_of; }
};

TEST(IoError, CustomWithErrorObject) {
  Error e(ErrorKind::BrokenPipe, Outer{});
  EXPECT_EQ(display(e), "outer");
  EXPECT_EQ(debug(e), "Custom { kind: BrokenPipe, error: Outer }");
  EXPECT_EQ(e.description().view(), "outer failure");
  // source() is the inner error's source, not the inner error itself.
  const auto* outer = dynamic_cast<const Outer*>(e.get_ref());
  // The cast has to succeed before the next lines dereference the pointer.
  ASSERT_NE(outer, nullptr);
  // Addresses are compared, not texts: the cause must be the member of the object stored in the
  // error, so the expected address is taken through get_ref and not from the temporary passed in.
  EXPECT_EQ(e.source(), &outer->cause_of);
  EXPECT_EQ(e.cause(), &outer->cause_of);
  EXPECT_EQ(display(*e.source()), "inner");
}

TEST(IoError, MovesCarryTheRecord) {
  Error a(ErrorKind::Other, "first");
  Error b = std::move(a);
  EXPECT_EQ(display(b), "first");
  b = Error(ErrorKind::NotFound, "second");
  EXPECT_EQ(display(b), "second");
  // The two assignments replace a custom record first with another custom one and then with a
  // plain OS code, after which nothing of "second" may show.
  b = Error::from_raw_os_error(EPIPE);
  EXPECT_EQ(b.kind(), ErrorKind::BrokenPipe);
  // In a result, unwrap's report shows the Debug form.
  io::Result<int> r = Err(Error(ErrorKind::Other, "x"));
  EXPECT_EQ(debug(r), R"(Err(Custom { kind: Other, error: "x" }))");
}

} // namespace
} // namespace tavo::io
