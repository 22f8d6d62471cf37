/*
 * Pins down the CSV text that cell quoting and line assembly produce. The first two tests append
 * single cells to an empty string; the last two drive one writer through several lines over a
 * string the test owns and compare the whole text at the end.
 */
#include "tools/Csv.h"

#include <string>

#include <gtest/gtest.h>

namespace tambrel::tools {
namespace {

TEST(CsvTest, QuotesOnlyCellsThatNeedIt) {
  struct Case {
    std::string cell;
    std::string written;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {" spaced out ", " spaced out "},
      {"ação €", "ação €"},
      {"semi;colon\ttab", "semi;colon\ttab"},
      {"a,b", "\"a,b\""},
      {",", "\",\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"crlf\r\n", "\"crlf\r\n\""},
  };
  for (const Case& c : cases) {
    std::string line;
    AppendCsvCell(c.cell, &line);
    EXPECT_EQ(line, c.written) << "cell: " << c.cell;
  }
}

TEST(CsvTest, CellWithNulByteStaysWhole) {
  std::string line;
  // The explicit length 4 keeps the bytes after the NUL. Built from the bare literal, the string
  // would end at "a", and the comma that forces the quotes would go untested.
  AppendCsvCell(std::string("a\0,b", 4), &line);
  EXPECT_EQ(line, std::string("\"a\0,b\"", 6));
}

TEST(CsvTest, LineWriterSeparatesCellsAndEndsLinesWithCrLf) {
  std::string out;
  CsvLineWriter line(&out);
  line.Add("Id");
  line.Add("");
  line.Add("x,y");
  line.End();
  line.Add("");
  line.Add("");
  line.End();
  line.Add("last");
  line.End();
  EXPECT_EQ(out, "Id,,\"x,y\"\r\n,\r\nlast\r\n");
}

// A one-column row whose cell is empty must still be a line of its own.
TEST(CsvTest, LoneEmptyCellIsQuoted) {
  std::string out = "before\r\n";
  CsvLineWriter line(&out);
  line.Add("");
  line.End();
  line.Add("x");
  line.End();
  line.Add("");
  line.End();
  EXPECT_EQ(out, "before\r\n\"\"\r\nx\r\n\"\"\r\n");
}

}  // namespace
}  // namespace tambrel::tools
