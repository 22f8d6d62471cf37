#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tambrel::packet::xml {

// Reads the rows of a ROWDATA element straight from the text, one ROW start
// tag and its attributes at a time, in the shape that writers give them:
// white space between rows, each row a ROW element with attributes in single
// or double quotes and nothing inside it. It takes only what the XML parser
// reads the same way: anything else (a comment, text, another element, a
// reference other than the five predefined entities and well-formed
// character references to characters, a '<' in a value) makes it unsure,
// and the caller then has the document parsed whole, which names the defect.
//
// Values come back as the parser gives them: references replaced, and each
// TAB, LF, CR or CR LF written as such in the text turned into one space.
// Every byte of a value is checked as UTF-8 on the way, and a NUL or text
// that is not UTF-8 makes it unsure too: a value it gives is valid UTF-8.
class RowScanner {
 public:
  // Scans `text` from `begin` up to `end`, which are byte offsets into it;
  // nothing outside them is read.
  RowScanner(std::string_view text, size_t begin, size_t end)
      : text_(text.substr(0, end)), pos_(begin) {}

  enum class Step {
    kRow,     // at a ROW start tag: read its attributes with NextAttribute
    kEnd,     // only white space was left
    kUnsure,  // something that is not a ROW element
  };
  // Moves past white space to the next row. Call only after the attributes
  // of the row before, if any, were all read.
  Step NextRow();
  // Byte offset of the '<' of the current row.
  size_t row_at() const { return row_at_; }

  // The next attribute of the current row: true with its name and value
  // (which stay valid until the next call), false at the end of the row,
  // past its end tag. After false, unsure() tells whether the row ended in a
  // way that was not taken.
  bool NextAttribute(std::string_view* name, std::string_view* value);
  bool unsure() const { return unsure_; }

 private:
  void SkipSpace();
  bool Take(std::string_view expected);
  // Reads the quoted value that starts at pos_; false when unsure.
  bool ReadValue(std::string_view* value);
  // Appends what the reference at pos_ stands for and moves past it; false
  // when it is not one taken.
  bool AppendReference();
  bool Unsure() {
    unsure_ = true;
    return false;
  }

  std::string_view text_;
  size_t pos_;
  size_t row_at_ = 0;
  bool unsure_ = false;
  std::string decoded_;  // a value that needed replacing
};

}  // namespace tambrel::packet::xml
