// The rows of the XML form are read straight from the text (RowScanner); the
// rest of the document, and any rows the scanner does not take, by the XML
// parser. Both ways must give the same packet and the same messages.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/StopRequest.h"
#include "packet/Packet.h"
#include "packet/XmlCodec.h"
#include "packet/xml/XmlRowScanner.h"
#include "support/PacketAssertions.h"
#include "support/PacketFixtures.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

using testing::DecodedXml;
using testing::ExpectSamePacket;
using testing::XmlPacket;
using xml::RowScanner;

// Holds its own copies of name and value, and the defaulted comparison lets EXPECT_EQ compare
// whole attribute lists, order included.
struct Attribute {
  std::string name;
  std::string value;
  bool operator==(const Attribute&) const = default;
};

// The attributes of the one row in `rows`, or nothing with `*unsure` set.
std::vector<Attribute> ScanOneRow(std::string_view rows, bool* unsure) {
  // `*unsure` is set before the first step and cleared only at the end, so every early return
  // reports an unsure scan together with an empty list.
  RowScanner scanner(rows, 0, rows.size());
  std::vector<Attribute> attributes;
  *unsure = true;
  if (scanner.NextRow() != RowScanner::Step::kRow) return {};
  std::string_view name, value;
  // NextAttribute returns false both after the last attribute and when the scanner gives up inside
  // the tag, so unsure() has to be asked before the list can be trusted.
  while (scanner.NextAttribute(&name, &value))
    attributes.push_back({std::string(name), std::string(value)});
  if (scanner.unsure()) return {};
  // Moving on takes the scanner past the rest of the row. Anything but kEnd, such as a second row
  // or text it does not take, makes the whole result unsure, even though attributes were already
  // read.
  if (scanner.NextRow() != RowScanner::Step::kEnd) return {};
  *unsure = false;
  return attributes;
}

TEST(XmlRowScannerTest, GivesValuesAsTheParserDoes) {
  struct Case {
    const char* what;
    std::string row;
    std::vector<Attribute> expected;
  };
  // In the white space case a CR LF pair counts as one line break and gives one space between d
  // and e, while CR CR is two breaks and gives two spaces between e and f. The same characters
  // written as references escape this and stay as they are. Expected values are UTF-8 bytes:
  // &#x20AC; becomes E2 82 AC, and &#x10FFFF;, the highest code point, becomes F4 8F BF BF.
  const Case kCases[] = {
      {"plain", R"(<ROW A="1" B="x y"/>)", {{"A", "1"}, {"B", "x y"}}},
      {"no attributes", "<ROW/>", {}},
      {"an end tag", R"(<ROW A="1"></ROW>)", {{"A", "1"}}},
      {"an end tag with white space", "<ROW A=\"1\" >\r\n </ROW \t>", {{"A", "1"}}},
      {"single quotes", R"(<ROW A='say "hi"' B="it's"/>)", {{"A", "say \"hi\""}, {"B", "it's"}}},
      {"white space around =", "<ROW\n\tA = \"1\"\r\nB\t=\t'2' />", {{"A", "1"}, {"B", "2"}}},
      {"the five entities", R"(<ROW A="&amp;&lt;&gt;&quot;&apos;"/>)", {{"A", "&<>\"'"}}},
      {"character references",
       R"(<ROW A="&#65;&#x42;&#x4a;&#x4A;&#0067;&#x00e9;&#x20AC;&#x10FFFF;"/>)",
       {{"A", "ABJJC\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF"}}},
      {"white space written as such becomes spaces",
       "<ROW A=\"a\tb\nc\rd\r\ne\r\rf\"/>",
       {{"A", "a b c d e  f"}}},
      {"white space written as references stays",
       R"(<ROW A="a&#9;b&#10;c&#013;d"/>)",
       {{"A", "a\tb\nc\rd"}}},
      {"UTF-8 and a '>'",
       "<ROW A=\"caf\xC3\xA9 > \xF0\x9F\x98\x80\"/>",
       {{"A", "caf\xC3\xA9 > \xF0\x9F\x98\x80"}}},
      {"a reference next to plain text, longer than sixteen bytes",
       R"(<ROW A="0123456789abcdefghij&amp;0123456789abcdefghij"/>)",
       {{"A", "0123456789abcdefghij&0123456789abcdefghij"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    bool unsure = true;
    EXPECT_EQ(ScanOneRow(c.row, &unsure), c.expected);
    // The list alone does not settle it: an unsure scan also returns an empty one, which is just
    // what the "no attributes" case expects.
    EXPECT_FALSE(unsure);
  }
}

TEST(XmlRowScannerTest, IsUnsureOfAnythingElse) {
  // Some of these are good XML that is merely outside what the scanner takes, such as the comment
  // and the processing instruction; others are malformed. The scanner answers both alike and
  // leaves telling them apart to the parser.
  const char* const kRows[] = {
      "<!-- a comment --><ROW/>",
      "<?pi here?><ROW/>",
      "text<ROW/>",
      "<ROWS/>",
      "<ROW A=\"1\">text</ROW>",
      "<ROW A=\"1\"><ROW/></ROW>",
      "<ROW A=\"1\"B=\"2\"/>",    // no space between attributes
      "<ROW A=\"a<b\"/>",         // '<' in a value
      "<ROW A=\"&nosuch;\"/>",    // undefined entity
      "<ROW A=\"a & b\"/>",       // lone '&'
      "<ROW A=\"&#X41;\"/>",      // XML has no upper-case X
      "<ROW A=\"&#0;\"/>",        // NUL
      "<ROW A=\"&#xD800;\"/>",    // surrogate
      "<ROW A=\"&#x110000;\"/>",  // past U+10FFFF
      "<ROW A=\"&#;\"/>",
      "<ROW A=\"&#65\"/>",              // no ';'
      "<ROW A=\"\xC3\"/>",              // cut UTF-8
      "<ROW A=\"\xC0\x80\"/>",          // overlong
      "<ROW A=\"\xED\xA0\x80\"/>",      // encoded surrogate
      "<ROW A=\"\xF4\x90\x80\x80\"/>",  // past U+10FFFF
      "<ROW A=1/>",
      "<ROW A=\"1\"/ >",
      "<ROW A=\"1\"",
      "<ROW A",
      "<ROW 1A=\"1\"/>",
      "<ROW A=\"unterminated/>",
  };
  for (const char* row : kRows) {
    SCOPED_TRACE(row);
    bool unsure = false;
    ScanOneRow(row, &unsure);
    EXPECT_TRUE(unsure);
  }
  // A NUL in a value, and one past the end given.
  bool unsure = false;
  // The s suffix keeps the length, so the NUL stays inside the text. As a plain C string in kRows
  // the row would end at the NUL, and the case would test only an unterminated value.
  ScanOneRow("<ROW A=\"a\0b\"/>"s, &unsure);
  EXPECT_TRUE(unsure);
  const std::string_view cut = "<ROW A=\"1\"/>";
  // The end given leaves the closing '>' outside the range though it is there in memory. A scanner
  // that looked past its end would take the row as complete.
  RowScanner scanner(cut, 0, cut.size() - 1);
  ASSERT_EQ(scanner.NextRow(), RowScanner::Step::kRow);
  std::string_view name, value;
  ASSERT_TRUE(scanner.NextAttribute(&name, &value));
  // The attribute before the cut is still handed out; only the next call finds that the tag does
  // not close. Callers may thus have taken values from a row that turns out unsure.
  EXPECT_FALSE(scanner.NextAttribute(&name, &value));
  EXPECT_TRUE(scanner.unsure());
}

// Values in a record follow this order, so S is values[0] in the tests below. The types matter
// too: N being i4 is what makes "five" a bad value.
const std::string kFields =
    R"(<FIELD attrname="S" fieldtype="string" WIDTH="20"/><FIELD attrname="N" fieldtype="i4"/>)"
    R"(<FIELD attrname="D" fieldtype="date"/>)";

TEST(XmlRowsTest, EverySpellingOfARowReadsAsTheWriterSpelling) {
  const Packet expected = DecodedXml(
      XmlPacket(kFields, R"(<ROW S="a b&amp;J" N="5"/><ROW RowState="4" D="20240229"/><ROW/>)"));
  // The expected packet comes from the same decoder, so its row count is checked first; otherwise
  // spellings that all lost the same rows would still agree.
  ASSERT_EQ(expected.records.size(), 3u);
  // In the first spelling the tab becomes a space, &#38; is '&' and &#x4A; is 'J', so S reads "a
  // b&J" as in the expected packet. N standing before S must make no difference.
  const std::string kSpellings[] = {
      // Rows the scanner reads.
      "\r\n <ROW N = '5' S='a\tb&#38;&#x4A;'></ROW>\n\t<ROW D=\"20240229\" RowState=\"4\" />"
      "<ROW></ROW >\r\n",
      // Rows it leaves to the parser, which must give the same.
      "<ROW S=\"a b&amp;J\" N=\"5\"/><!-- between --><ROW RowState=\"4\" D=\"20240229\"/>"
      "<?pi?><ROW/>",
      "<ROW S=\"a b&amp;J\" N=\"5\"/><ROW RowState=\"4\" D=\"20240229\"><!-- in --></ROW><ROW/>",
  };
  for (const std::string& rows : kSpellings) {
    SCOPED_TRACE(rows);
    ExpectSamePacket(DecodedXml(XmlPacket(kFields, rows)), expected);
  }
}

TEST(XmlRowsTest, TextAroundTheRowsIsReadTheSameWay) {
  // A DOCTYPE, comments, processing instructions and white space anywhere
  // XML allows them, a byte-order mark, and ROWDATA spelled with white space.
  const std::string packet =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE DATAPACKET>\n"
      "<!-- made by hand -->\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" +
      kFields +
      "</FIELDS></METADATA><?pi?>\n<ROWDATA\n>\n<ROW S=\"x\"/>\n</ROWDATA\n>\n</DATAPACKET>\n"
      "<!-- end -->\n";
  const Packet decoded = DecodedXml(packet);
  ASSERT_EQ(decoded.records.size(), 1u);
  EXPECT_EQ(std::get<std::string>(decoded.records[0].values[0]), "x");
}

TEST(XmlRowsTest, TextThatIsNotUtf8IsWindows1252InTheRowsToo) {
  // No declaration: the file is read as Windows-1252, rows and all.
  const std::string packet = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + kFields +
                             "</FIELDS></METADATA><ROWDATA><ROW S=\"caf\xE9 \x80\"/><ROW "
                             "S=\"ok\"/></ROWDATA></DATAPACKET>";
  const Packet decoded = DecodedXml(packet);
  ASSERT_EQ(decoded.records.size(), 2u);
  // Byte E9 is U+00E9, in UTF-8 C3 A9. Byte 80 is the euro sign, U+20AC, in Windows-1252 but a
  // control character in Latin-1, so it tells the two encodings apart.
  EXPECT_EQ(std::get<std::string>(decoded.records[0].values[0]), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(std::get<std::string>(decoded.records[1].values[0]), "ok");
}

TEST(XmlRowsTest, DefectsInTheRowsAreReportedWhereTheyAre) {
  struct Case {
    const char* what;
    std::string rows;
    const char* reason;
    int column;  // on line 2, where the rows start
  };
  // Defects of a row or its values are placed at the row's '<': the first row of "unknown field"
  // is 12 characters long, so the second starts at column 13. A bad reference is placed at its
  // '&', column 9 after the 8 characters of <ROW S=".
  const Case kCases[] = {
      {"unknown field", "<ROW S=\"a\"/><ROW X=\"1\"/>", "row value for unknown field 'X'", 13},
      {"bad value", "<ROW N=\"five\"/>", "bad i4 value 'five' for field 'N'", 1},
      {"value twice", "<ROW S=\"a\" S=\"b\"/>", "value for field 'S' twice in a row", 1},
      {"bad RowState", "<ROW RowState=\"16\"/>", "bad RowState '16'", 1},
      {"text in a row", "<ROW S=\"a\">text</ROW>", "unexpected content in ROW", 1},
      {"another element", "<ROW/><ROWS/>", "ROWDATA may hold only ROW elements", 7},
      {"undefined entity", "<ROW S=\"&nosuch;\"/>", "undefined entity '&nosuch;'", 9},
      {"surrogate", "<ROW S=\"&#xDC00;\"/>",
       "character reference '&#xDC00;' to a surrogate, which is no character", 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string packet = XmlPacket(kFields, "\n" + c.rows);
    Packet decoded;
    const DecodeResult result = DecodeXml(packet, &decoded);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.line, 2);
    EXPECT_EQ(result.column, c.column);
    // A failed decode hands back no fields, even though the field definitions ahead of the rows
    // were good.
    EXPECT_TRUE(decoded.fields.empty());
  }
  // Malformed XML among the rows is the parser's to name.
  Packet decoded;
  const DecodeResult result =
      DecodeXml(XmlPacket(kFields, "<ROW S=\"a\"/>\n<ROW S=\"b\"></ROWX>"), &decoded);
  EXPECT_FALSE(result.ok);
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // prefix and leaves the parser's own wording after it open.
  EXPECT_EQ(result.reason.rfind("not well-formed XML: ", 0), 0u) << result.reason;
  EXPECT_EQ(result.line, 2);
}

TEST(XmlRowsTest, AStopWhileReadingRowsEndsTheReadAtARow) {
  const std::string packet = XmlPacket(kFields, "<ROW S=\"a\"/>\n<ROW S=\"b\"/>");
  // Requested before the decode begins, so the stop is already pending when the first row is
  // reached.
  RequestStop(1);
  Packet decoded;
  const DecodeResult result = DecodeXml(packet, &decoded);
  // The request is not tied to one decode, so it is cleared before anything else is read; left
  // pending, it could end the decodes of later tests.
  ClearStopRequest();
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, kStoppedOnRequest);
  EXPECT_EQ(result.line, 1);
  EXPECT_EQ(result.column, static_cast<int>(packet.find("<ROW S")) + 1);
  EXPECT_TRUE(decoded.fields.empty());
  EXPECT_EQ(decoded.records.size(), 0u);
}

}  // namespace
}  // namespace tambrel::packet
