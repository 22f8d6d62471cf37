#include "tools/PacketDumpCsv.h"

#include <string>
#include <vector>

#include "review/ValueText.h"
#include "tools/Csv.h"

namespace tambrel::tools {

using review::AppendValueText;
namespace {

// Lines are gathered into one buffer and handed to the stream in pieces of
// about this size: a million records go out without a million stream calls.
constexpr size_t kFlushSize = 1 << 16;

bool Flush(std::string* buffer, std::ostream& out) {
  out.write(buffer->data(), static_cast<std::streamsize>(buffer->size()));
  buffer->clear();
  return static_cast<bool>(out);
}

// Appends one CSV line: the record's values at the given fields.
Status AppendRecord(const packet::Packet& packet, const std::vector<size_t>& positions,
                    const packet::StoredRecord& record, CsvLineWriter* line, std::string* cell) {
  for (const size_t index : positions) {
    const packet::FieldDef& field = packet.fields[index];
    if (index >= record.values.size()) {
      return Status::InvalidArgument("field " + field.name + ": no stored value");
    }
    cell->clear();
    Status status = AppendValueText(field, record.values[index], cell);
    if (!status.ok()) return status;
    line->Add(*cell);
  }
  line->End();
  return Status::Ok();
}

// The columns of a dump: each field with a position, a nested record or an
// array in its place by its parts (theirs too, in turn), named after the
// nested field: "Nome.Primeiro"; an array's elements carry their own
// "num[0]". The parts are read like any field.
struct Column {
  size_t field;
  std::string name;
};

void AddColumns(const packet::Packet& packet, size_t index, const std::string& prefix,
                std::vector<Column>* columns) {
  const packet::FieldDef& field = packet.fields[index];
  if (field.kind != packet::FieldKind::kNestedRecord && field.kind != packet::FieldKind::kArray) {
    columns->push_back({index, prefix + field.name});
    return;
  }
  const std::string inner = field.kind == packet::FieldKind::kArray ? prefix : prefix + field.name + ".";
  for (size_t part = index + 1; part < packet.fields.size(); ++part) {
    if (packet.fields[part].part_of == index) AddColumns(packet, part, inner, columns);
  }
}

}  // namespace

Status WriteCsvDump(const packet::Packet& packet, std::ostream& out) {
  std::vector<Column> columns;
  for (const size_t index : packet::FieldPositions(packet)) AddColumns(packet, index, "", &columns);
  std::vector<size_t> positions;
  for (const Column& column : columns) {
    const packet::FieldDef& field = packet.fields[column.field];
    if (IsNestedKind(field.kind)) {
      return Status::InvalidArgument("field " + field.name +
                                     " is a nested table, whose values cannot be dumped");
    }
    positions.push_back(column.field);
  }

  std::string buffer;
  CsvLineWriter line(&buffer);
  for (const Column& column : columns) line.Add(column.name);
  line.End();

  const Status write_failed = Status::IOError("cannot write the output");
  std::string cell;
  size_t shown = 0;
  const std::vector<uint32_t> replaced = packet::ReplacedVersions(packet);
  packet::StoredRecord record;
  for (const size_t record_index : packet::VisibleRecords(packet)) {
    ++shown;
    const size_t line_start = buffer.size();
    packet.records.Load(record_index, &record);
    // A version made by an edit shows what it left out as the replaced one had it.
    if (!replaced.empty()) packet::FillUnchanged(packet, replaced, record_index, &record.values);
    const Status status = AppendRecord(packet, positions, record, &line, &cell);
    if (!status.ok()) {
      // The lines before the failing record go out; no partial line does.
      buffer.resize(line_start);
      if (!Flush(&buffer, out)) return write_failed;
      return Status::InvalidArgument("record " + std::to_string(shown) + ", " + status.message());
    }
    if (buffer.size() >= kFlushSize && !Flush(&buffer, out)) return write_failed;
  }
  if (!Flush(&buffer, out)) return write_failed;
  out.flush();
  return out ? Status::Ok() : write_failed;
}

}  // namespace tambrel::tools
