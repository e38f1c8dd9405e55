// Debug builders in compact and pretty form, and the Debug of text and characters.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <tavo/fmt.hpp>

#include "core/support.hpp"

using namespace tavo;
using namespace tavo::literals;
using tavo::test::render;

namespace {

// Holds one number and one text, so nested output shows which fields get quotes: a prints as 1, b
// as "x" in quotes.
struct Foo {
  int a;
  Str b;
};
fmt::Result fmt_debug(const Foo& v, fmt::Formatter& f) {
  return f.debug_struct("Foo").field("a", v.a).field("b", v.b).finish();
}
// With no fields the builder writes the bare name, without braces, in both the compact and the
// pretty form.
struct Empty {};
fmt::Result fmt_debug(const Empty&, fmt::Formatter& f) {
  return f.debug_struct("Empty").finish();
}
struct Partial {
  int a;
  bool with_field;
};
fmt::Result fmt_debug(const Partial& v, fmt::Formatter& f) {
  // The builder is kept in a variable because the field is added conditionally.
  // finish_non_exhaustive then closes with "..", giving "Foo { a: 1, .. }" with the field and "Foo
  // { .. }" without it.
  auto s = f.debug_struct("Foo");
  if (v.with_field) s.field("a", v.a);
  return s.finish_non_exhaustive();
}
// An empty name gives a plain tuple. In that case a single item keeps a trailing comma, "(1,)",
// while a named one does not, "Some(5)".
struct Tuple {
  Str name;
  std::vector<int> items;
};
fmt::Result fmt_debug(const Tuple& t, fmt::Formatter& f) {
  // One field call is made per item, so an empty vector goes straight from the name to finish and
  // prints the name with no parentheses, as in "None".
  auto d = f.debug_tuple(t.name);
  for (int i : t.items) d.field(i);
  return d.finish();
}
struct List {
  std::vector<int> items;
};
fmt::Result fmt_debug(const List& l, fmt::Formatter& f) {
  return f.debug_list().entries(l.items).finish();
}
struct Set {
  std::vector<int> items;
};
fmt::Result fmt_debug(const Set& s, fmt::Formatter& f) {
  return f.debug_set().entries(s.items).finish();
}
struct Map {
  // std::map iterates in key order, so the expected text is the same whatever order the entries
  // are written in.
  std::map<std::string, int> items;
};
fmt::Result fmt_debug(const Map& m, fmt::Formatter& f) {
  return f.debug_map().entries(m.items).finish();
}
// Puts a struct, a list and a map side by side under one parent, so a single pretty rendering
// covers the indentation of three child kinds.
struct Outer {
  Foo foo;
  List list;
  Map map;
};
fmt::Result fmt_debug(const Outer& o, fmt::Formatter& f) {
  return f.debug_struct("Outer")
      .field("foo", o.foo)
      .field("list", o.list)
      .field("map", o.map)
      .finish();
}

} // namespace

TEST(FmtBuilders, CompactAndPretty) {
  struct Case {
    std::string got, want;
  };
  const Foo foo{1, "x"};
  // Pretty form puts one entry on a line and ends it with a comma, including the last one. The
  // ".." line takes no comma, and empty containers stay on one line as "[]" or "{}".
  const Case cases[] = {
      {render("{:?}"_f, foo), "Foo { a: 1, b: \"x\" }"},
      {render("{:#?}"_f, foo), "Foo {\n    a: 1,\n    b: \"x\",\n}"},
      {render("{:?}|{:#?}"_f, Empty{}, Empty{}), "Empty|Empty"},
      {render("{:?}"_f, Partial{1, true}), "Foo { a: 1, .. }"},
      {render("{:?}"_f, Partial{1, false}), "Foo { .. }"},
      {render("{:#?}"_f, Partial{1, false}), "Foo {\n    ..\n}"},
      {render("{:#?}"_f, Partial{1, true}), "Foo {\n    a: 1,\n    ..\n}"},
      {render("{:?}"_f, Tuple{"", {1}}), "(1,)"},
      {render("{:?}"_f, Tuple{"", {1, 2}}), "(1, 2)"},
      {render("{:?}"_f, Tuple{"Some", {5}}), "Some(5)"},
      {render("{:?}"_f, Tuple{"None", {}}), "None"},
      {render("{:#?}"_f, Tuple{"", {1}}), "(\n    1,\n)"},
      {render("{:?}|{:#?}"_f, List{{}}, List{{}}), "[]|[]"},
      {render("{:?}"_f, List{{1, 2, 3}}), "[1, 2, 3]"},
      {render("{:#?}"_f, List{{1, 2}}), "[\n    1,\n    2,\n]"},
      {render("{:?}|{:#?}"_f, Set{{}}, Set{{}}), "{}|{}"},
      {render("{:?}"_f, Set{{1, 2}}), "{1, 2}"},
      {render("{:?}"_f, Map{{{"a", 1}, {"b", 2}}}), "{\"a\": 1, \"b\": 2}"},
      {render("{:#?}"_f, Map{{{"a", 1}, {"b", 2}}}), "{\n    \"a\": 1,\n    \"b\": 2,\n}"},
      {render("{:?}"_f, Map{{}}), "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FmtBuilders, PrettyNestingIndentsEveryLevel) {
  Outer o{{1, "x"}, {{7}}, {{{"k", 2}}}};
  // Indentation adds up by four spaces per level: foo sits at 4 and its field a at 8. The closing
  // brace of a child returns to the column where that child's line began.
  EXPECT_EQ(render("{:#?}"_f, o), "Outer {\n"
                                  "    foo: Foo {\n"
                                  "        a: 1,\n"
                                  "        b: \"x\",\n"
                                  "    },\n"
                                  "    list: [\n"
                                  "        7,\n"
                                  "    ],\n"
                                  "    map: {\n"
                                  "        \"k\": 2,\n"
                                  "    },\n"
                                  "}");
  EXPECT_EQ(render("{:?}"_f, o),
            "Outer { foo: Foo { a: 1, b: \"x\" }, list: [7], map: {\"k\": 2} }");
}

TEST(FmtBuilders, ChildrenSeeTheBuildersOptions) {
  // Width applies to nested values as well (the child formatter copies the options).
  EXPECT_EQ(render("{:3?}"_f, List{{1, 2}}), "[  1,   2]");
  // The hex request in "x?" reaches the elements in the same way as a width does: 255 prints as ff
  // and 16 as 10.
  EXPECT_EQ(render("{:x?}"_f, List{{255, 16}}), "[ff, 10]");
}

TEST(FmtBuilders, MapMisusePanics) {
  struct Misuse {
    // Selects the broken call sequence: 0 gives a value with no key before it, 1 gives two keys in
    // a row, 2 finishes while a key still waits for its value. The same number indexes the
    // expected messages in want.
    int which;
  };
  struct Op {
    // Has the signature of a hand-built argument's formatting function, so the Misuse arrives as
    // an untyped pointer and must be cast back to the type whose address was stored.
    static fmt::Result run(const void* p, fmt::Formatter& f) {
      int which = static_cast<const Misuse*>(p)->which;
      auto m = f.debug_map();
      if (which == 0) m.value(1);
      if (which == 1) m.key(1).key(2);
      if (which == 2) {
        m.key(1);
        return m.finish();
      }
      return m.finish();
    }
  };
  const char* want[] = {"attempted to format a map value before its key",
                        "attempted to begin a new map entry without completing the previous one",
                        "attempted to finish a map with a partial entry"};
  for (int i = 0; i < 3; ++i) {
    Misuse m{i};
    // Pairs the address of m with Op::run directly, without a fmt_debug overload. m has to outlive
    // the render call, since just its address is stored.
    fmt::ArgumentV1 args[] = {{&m, &Op::run}};
    Str pieces[] = {""};
    auto r = tavo::test::expect_panic([&] { (void)render(fmt::Arguments(pieces, args)); });
    EXPECT_EQ(r.message, want[i]);
  }
}

TEST(FmtBuilders, SinkErrorsStopTheBuilder) {
  Outer o{{1, "x"}, {{7, 8}}, {{{"k", 2}}}};
  const std::string full = render("{:#?}"_f, o);
  // Each limit is below the full length, so the write has to fail. What reached the sink must
  // still be a prefix of the full text, which rules out output continuing after the failed write.
  // Steps of 3 move the failure point through names, indentation and nested values.
  for (usize limit = 0; limit < full.size(); limit += 3) {
    tavo::test::FailingSink sink(limit);
    EXPECT_TRUE(fmt::write_to(sink, "{:#?}"_f, o).is_err());
    EXPECT_TRUE(full.starts_with(sink.out));
  }
}

TEST(FmtBuilders, PadAdapterIndentsLineStartsOnly) {
  tavo::test::StringSink inner;
  // The line state lives outside the adapter and begins at a line start, which is why the first
  // "a" is indented.
  fmt::PadAdapterState state;
  fmt::PadAdapter pad(inner, state);
  // Indentation is written when a line's text arrives, not when the preceding line ends. "b" and
  // "c" therefore join into "    bc" although an empty write comes between them, and the lone "\n"
  // yields a line holding just four spaces.
  ASSERT_TRUE(pad.write_str("a\nb").is_ok());
  ASSERT_TRUE(pad.write_str("").is_ok());
  ASSERT_TRUE(pad.write_str("c\n").is_ok());
  ASSERT_TRUE(pad.write_str("\n").is_ok());
  EXPECT_EQ(inner.out, "    a\n    bc\n    \n");
  // The last write ended in a newline, so the next text through this state would be indented.
  EXPECT_TRUE(state.at_line_start);
}

TEST(FmtDebugText, StringsAndCharacters) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {render("{:?}"_f, "a\"b"), "\"a\\\"b\""},
      {render("{:?}"_f, "it's"), "\"it\\'s\""},
      {render("{:?}"_f, "\t\r\n\\"), "\"\\t\\r\\n\\\\\""},
      {render("{:?}"_f, "\x07"), "\"\\u{7}\""},
      {render("{:?}"_f, "é"), "\"é\""},
      {render("{:?}"_f, "e\u0301"), "\"e\\u{301}\""},
      {render("{:?}"_f, U'"'), "'\\\"'"},
      {render("{:?}"_f, U'\u0301'), "'\\u{301}'"},
      {render("{:?}"_f, U'\''), "'\\''"},
      {render("{:?}"_f, U'\0'), "'\\u{0}'"},
      {render("{:?}"_f, U'\x7f'), "'\\u{7f}'"},
      {render("{:?}"_f, 'a'), "'a'"},
      {render("{:?}"_f, ""), "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FmtDebugText, UnescapedRunsAreOneWrite) {
  tavo::test::StringSink sink;
  ASSERT_TRUE(fmt::write_to(sink, "{:?}"_f, "hello\tworld").is_ok());
  EXPECT_EQ(sink.out, "\"hello\\tworld\"");
  // "" piece, "hello", "world" as str writes; quotes and the escape as characters.
  EXPECT_EQ(sink.str_calls, 3);
  // Four characters: the opening quote, the backslash, the t and the closing quote. Writing the
  // runs character by character would keep the text right but break these counts.
  EXPECT_EQ(sink.char_calls, 4);
}

namespace {
struct Pair {
  List list;
  Map map;
};
fmt::Result fmt_debug(const Pair& p, fmt::Formatter& f) {
  return f.debug_tuple("Pair").field(p.list).field(p.map).finish();
}
// Its values are structs, which span several lines in pretty form, unlike the integers in Map.
struct FooMap {
  std::map<std::string, Foo> items;
};
fmt::Result fmt_debug(const FooMap& m, fmt::Formatter& f) {
  return f.debug_map().entries(m.items).finish();
}
} // namespace

TEST(FmtBuilders, PrettyTuplesSetsAndMapValuesNest) {
  EXPECT_EQ(render("{:#?}"_f, Pair{{{1}}, {{{"a", 1}}}}), "Pair(\n"
                                                          "    [\n"
                                                          "        1,\n"
                                                          "    ],\n"
                                                          "    {\n"
                                                          "        \"a\": 1,\n"
                                                          "    },\n"
                                                          ")");
  // A map value continues its key's line; its own lines are indented with the entry.
  EXPECT_EQ(render("{:#?}"_f, FooMap{{{"k", {1, "x"}}, {"m", {2, "y"}}}}), "{\n"
                                                                           "    \"k\": Foo {\n"
                                                                           "        a: 1,\n"
                                                                           "        b: \"x\",\n"
                                                                           "    },\n"
                                                                           "    \"m\": Foo {\n"
                                                                           "        a: 2,\n"
                                                                           "        b: \"y\",\n"
                                                                           "    },\n"
                                                                           "}");
  // A set follows the list layout with braces in place of brackets: one element per line, each
  // with a comma.
  EXPECT_EQ(render("{:#?}"_f, Set{{1, 2}}), "{\n    1,\n    2,\n}");
  EXPECT_EQ(render("{:?}"_f, Pair{{{}}, {{}}}), "Pair([], {})");
}

TEST(FmtDebugText, EscapesUseTheUnicodeTables) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      // Not printable beyond ASCII: format, separators, unassigned, private use, tags.
      {render("{:?}"_f, "a\u200Bb"), "\"a\\u{200b}b\""},
      {render("{:?}"_f, "\u2028\u00A0"), "\"\\u{2028}\\u{a0}\""},
      {render("{:?}"_f, "\u0870|\uE000|\U000E0001"), "\"\\u{870}|\\u{e000}|\\u{e0001}\""},
      // Printable in every plane; escapes between multi-byte characters keep the runs whole.
      {render("{:?}"_f, "\u00e9\n\u4e2d\U0001F600\t\U00030000"),
       "\"\u00e9\\n\u4e2d\U0001F600\\t\U00030000\""},
      // Grapheme extension is tested for every character of a string's Debug.
      {render("{:?}"_f, "a\u200Cb\u20DD"), "\"a\\u{200c}b\\u{20dd}\""},
      {render("{:?}"_f, U'\U000E0100'), "'\\u{e0100}'"},
      {render("{:?}"_f, U'\u00AD'), "'\\u{ad}'"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FmtBuilders, OptionalAndPair) {
  std::optional<int> some = 5, none;
  // One template mixes both forms, and only the third placeholder carries "#", so the same
  // optional prints on one line first and over three lines last.
  EXPECT_EQ(render("{:?} {:?} {:#?}"_f, some, none, some), "Some(5) None Some(\n    5,\n)");
  EXPECT_EQ(render("{:?}"_f, std::pair<int, Str>(1, "a")), "(1, \"a\")");
  // The optional's parentheses and the pair's own are both written, hence the doubled pair in
  // "Some((2, 3))".
  EXPECT_EQ(render("{:?}"_f, std::optional<std::pair<int, int>>({2, 3})), "Some((2, 3))");
}
