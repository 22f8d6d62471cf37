#pragma once

#include <string>
#include <string_view>

namespace tambrel::tools {

// CSV as RFC 4180 writes it: cells separated by commas, every line ended by
// CRLF, a cell quoted when it holds a comma, a quote, CR or LF, and a quote
// inside a quoted cell doubled. Other cells are written as they are, so an
// empty cell stays empty (a null value).

// Appends one cell, quoted when needed.
void AppendCsvCell(std::string_view cell, std::string* line);

// Builds a line cell by cell: Add() puts the separator in front of every cell
// but the first, End() adds CRLF and starts the next line. A line whose only
// cell is empty is written as "" so that it is not an empty line, which many
// readers skip.
class CsvLineWriter {
 public:
  explicit CsvLineWriter(std::string* out) : out_(out) {}

  void Add(std::string_view cell);
  void End();

 private:
  std::string* out_;
  size_t line_start_ = 0;
  int cells_ = 0;
};

}  // namespace tambrel::tools
