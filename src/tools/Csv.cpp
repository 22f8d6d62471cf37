/*
 * Appends CSV cells and whole lines to a string the caller owns.
 */
#include "tools/Csv.h"

namespace tambrel::tools {

void AppendCsvCell(std::string_view cell, std::string* line) {
  if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
    line->append(cell);
    return;
  }
  line->push_back('"');
  for (const char c : cell) {
    if (c == '"') line->push_back('"');
    line->push_back(c);
  }
  line->push_back('"');
}

void CsvLineWriter::Add(std::string_view cell) {
  if (cells_ == 0) {
    // The string may already hold earlier lines, so End() needs this offset to see whether a lone
    // cell wrote anything.
    line_start_ = out_->size();
  } else {
    out_->push_back(',');
  }
  ++cells_;
  AppendCsvCell(cell, out_);
}

void CsvLineWriter::End() {
  // Two empty cells give "," and need no quotes.
  if (cells_ == 1 && out_->size() == line_start_) out_->append("\"\"");
  out_->append("\r\n");
  cells_ = 0;
}

}  // namespace tambrel::tools
