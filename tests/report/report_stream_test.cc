#include "report/report_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/string_sink.h"

namespace tvc {
namespace {

using testing::StringSink;

std::string Written(void (*write)(ReportStream&)) {
  StringSink sink;
  ReportStream out(sink, NameEncoding::kSingleByte);
  write(out);
  out.Close();
  EXPECT_TRUE(out.status().ok());
  return sink.text;
}

TEST(ReportStreamTest, RightJustifiedFieldsNeverCut) {
  EXPECT_EQ(Written([](ReportStream& o) { o.Text("GAME.CAS", 12); }), "    GAME.CAS");
  EXPECT_EQ(Written([](ReportStream& o) { o.Text("LONGERNAME.CAS", 12); }), "LONGERNAME.CAS");
  EXPECT_EQ(Written([](ReportStream& o) { o.Text("ABC", 3); }), "ABC");
  EXPECT_EQ(Written([](ReportStream& o) { o.Text("", 2); }), "  ");
}

// Names come from outside: they are shown as text/shown_name.h shows them (its tests hold the
// whole list), and a field counts the characters of a UTF-8 name where the system spells names in
// UTF-8, a masked character as one.
TEST(ReportStreamTest, NamesShowControlCharactersAsQuestionMarks) {
  struct Case {
    const char* what;
    std::string name;
    NameEncoding encoding;
    std::size_t width;
    std::string expected;
  };
  const Case cases[] = {
      {"a forged line", "X.CAS\r\nFile:     EVIL.CAS", NameEncoding::kUtf8, 0,
       "X.CAS??File:     EVIL.CAS"},
      {"every control character", std::string("\x01\x1F\x20\x7E", 4), NameEncoding::kUtf8, 6,
       "  ?? ~"},
      {"UTF-8 counts characters",
       "\xC3\x81"
       "d\xC3\xA1m.cas",
       NameEncoding::kUtf8, 12,
       "    \xC3\x81"
       "d\xC3\xA1m.cas"},
      {"a code page counts bytes",
       "\xC3\x81"
       "d\xC3\xA1m.cas",
       NameEncoding::kSingleByte, 12,
       "  \xC3\x81"
       "d\xC3\xA1m.cas"},
      {"not UTF-8 counts bytes", "J\xC1T\xC9K.CAS", NameEncoding::kUtf8, 12, "   J\xC1T\xC9K.CAS"},
      {"a control character is one character", "\xC5\x91\n", NameEncoding::kUtf8, 3, " \xC5\x91?"},
      // Invisible controls beyond ASCII in a UTF-8 name: one '?' each, one character each.
      {"C1 controls",
       "a\xC2\x80"
       "b\xC2\x85"
       "c\xC2\x9B"
       "d\xC2\x9F"
       "e\xC2\xA0",
       NameEncoding::kUtf8, 11, " a?b?c?d?e\xC2\xA0"},
      {"a right-to-left override",
       "rlo\xE2\x80\xAE"
       "sac.exe.cas",
       NameEncoding::kUtf8, 16, " rlo?sac.exe.cas"},
      // A mixed name: its sequences are characters, and its lone bytes too.
      {"a mixed name", "\xC2\x9B\xFF\x9B.cas", NameEncoding::kUtf8, 8, " ?\xFF?.cas"},
      // Where the bytes are the system's code page, they are letters.
      {"a code page: the same bytes stay", "\xC2\x9B\xE2\x80\xAE.cas", NameEncoding::kSingleByte, 0,
       "\xC2\x9B\xE2\x80\xAE.cas"},
  };
  for (const Case& c : cases) {
    StringSink sink;
    ReportStream out(sink, c.encoding);
    out.Name(c.name, c.width);
    out.Close();
    EXPECT_EQ(sink.text, c.expected) << c.what;
  }
}

TEST(ReportStreamTest, DecimalForm) {
  struct Case {
    std::int64_t value;
    std::size_t width;
    std::string expected;
  };
  const Case cases[] = {
      {0, 0, "0"},
      {123456, 8, "  123456"},
      {-5, 8, "      -5"},
      {std::numeric_limits<std::int32_t>::min(), 8, "-2147483648"},
      {5368709120, 0, "5368709120"},  // a file over 4 GiB
  };
  for (const Case& c : cases) {
    StringSink sink;
    ReportStream out(sink, NameEncoding::kSingleByte);
    out.Number(c.value, c.width);
    out.Close();
    EXPECT_EQ(sink.text, c.expected) << c.value;
  }
}

TEST(ReportStreamTest, LinesEndWithCrLf) {
  EXPECT_EQ(Written([](ReportStream& o) {
              o.EndLine();
              o.Line("Summary:");
            }),
            "\r\nSummary:\r\n");
}

TEST(ReportStreamTest, ConsoleGetsEveryLineAtItsEndAndAFileGetsLargePieces) {
  StringSink console(/*console=*/true);
  StringSink file(/*console=*/false);
  for (StringSink* sink : {&console, &file}) {
    ReportStream out(*sink, NameEncoding::kSingleByte);
    for (int i = 0; i < 1000; ++i) out.Line("Raw CRC: 12345");
    if (sink == &console) {
      EXPECT_EQ(sink->writes, 1000);
    }
    out.Close();
  }
  EXPECT_EQ(file.text, console.text);
  EXPECT_EQ(file.writes, 1);
}

// The first failure is kept; nothing written after it reaches the sink, even once the sink would
// take bytes again, so that no report goes on past a gap.
TEST(ReportStreamTest, AFailingWriteIsKeptAndEverythingAfterItDropped) {
  StringSink sink(/*console=*/true);
  sink.FailWritesAfter(1);
  ReportStream out(sink, NameEncoding::kSingleByte);
  out.Line("first");
  EXPECT_TRUE(out.status().ok());
  out.Line("second");
  EXPECT_EQ(out.status().reason(), "No space left on device");
  sink.FailWritesAfter(1000);
  out.Line("third");
  out.Close();
  EXPECT_FALSE(out.status().ok());
  EXPECT_EQ(out.status().reason(), "No space left on device");
  EXPECT_EQ(sink.text, "first\r\n");
  EXPECT_EQ(sink.writes, 1);
}

// A file is written in large pieces: the failure shows at the close.
TEST(ReportStreamTest, AFailureOfTheLastPieceShowsAtTheClose) {
  StringSink sink;
  sink.FailWrites();
  ReportStream out(sink, NameEncoding::kSingleByte);
  out.Line("first");
  EXPECT_TRUE(out.status().ok());
  out.Close();
  EXPECT_EQ(out.status().reason(), "No space left on device");
  EXPECT_EQ(sink.text, "");
}

}  // namespace
}  // namespace tvc
