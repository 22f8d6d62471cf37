/*
 * Holds the different ways of moving a backup's records into a fresh file to one outcome.
 * CheckTransferRoutes decodes the input, builds a backup from its first shown records and pairs it
 * with several templates and text formats. CompareRoutes then calls RunTransfer for the routes,
 * and CompareEnds sets each result beside that of the text route, which is the reference. Runs
 * share no files: each has its own in-memory overlay over a file system that holds nothing. An
 * empty text means agreement; written bytes are decoded only to explain a difference.
 */
#include "TransferRoutes.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "dataset/ClientDataSet.h"
#include "packet/FieldKinds.h"
#include "packet/PacketCodec.h"
#include "platform/OverlayFileSystem.h"

namespace tambrel::fuzz {
namespace {

using cleaning::TransferPosition;
using cleaning::TransferRoute;
using packet::FieldDef;
using packet::FieldKind;
using packet::Packet;
using packet::PacketForm;
using packet::Value;

// A file system with no files at all, below an overlay that holds every
// file of a transfer in memory.
class NoFiles final : public FileSystem {
 public:
  bool FileExists(const std::string&) override { return false; }
  Status RenameFile(const std::string&, const std::string&) override { return Missing(); }
  Status CopyFile(const std::string&, const std::string&) override { return Missing(); }
  Status CopyPermissions(const std::string&, const std::string&) override { return Missing(); }
  Status DeleteFile(const std::string&) override { return Missing(); }
  Status ReadFile(const std::string&, std::string* contents) override {
    contents->clear();
    return Missing();
  }
  Status NewWritableFile(const std::string&, const WriteOptions&,
                         std::unique_ptr<WritableFile>* file) override {
    // The caller's pointer is emptied before the refusal, so it cannot go on writing to a file it
    // held before the call.
    file->reset();
    return Status::AccessDenied("nothing is written below the overlay");
  }
  Status Identify(const std::string&, FileIdentity*) override { return Missing(); }
  Status StoredName(const std::string&, std::string*) override { return Missing(); }
  Status MakeWritable(const std::string&) override { return Missing(); }
  // Name checks and folder syncs succeed, unlike the calls that need a file: there is nothing here
  // that could make them fail, and an error would end a transfer for a reason that has nothing to
  // do with its route.
  Status CheckName(const std::string&) override { return Status::Ok(); }
  Status SyncFolderOf(const std::string&) override { return Status::Ok(); }
  Status FullPath(const std::string& name, std::string* path) override {
    *path = name;
    return Status::Ok();
  }
  Status ExecutablePath(std::string* path) override {
    path->clear();
    return Missing();
  }
  // No folder here to hold a lock file: a clean goes on without the lock,
  // as it does where a name's folder does not exist.
  Status LockFile(const std::string&, std::unique_ptr<FileLock>* lock) override {
    lock->reset();
    return Missing();
  }

 private:
  static Status Missing() { return Status::NotFound("No such file or directory"); }
};

// Stands in for the file dialog with a plain string. A transfer may change the name through
// SetFileName; RunTransfer does not read it back and looks for the result under the name it
// started with.
class HeldName final : public cleaning::DialogFileName {
 public:
  explicit HeldName(std::string name) : name_(std::move(name)) {}
  std::string FileName() const override { return name_; }
  void SetFileName(const std::string& file_name) override { name_ = file_name; }

 private:
  std::string name_;
};

// Creates or replaces `name` with exactly `bytes`. The steps run in order and stop at the first
// failure, and the result of Close counts too, so true means the file was also finished.
bool Put(FileSystem& fs, const std::string& name, const std::string& bytes) {
  std::unique_ptr<WritableFile> file;
  return fs.NewWritableFile(name, FileSystem::CreateMode::kReplace, &file).ok() &&
         file->Append(bytes).ok() && file->Close().ok();
}

// There is no default case, so a compiler that warns about unhandled enumerators will point here
// when a stage is added. The "?" after the switch is for a value outside the enumeration.
const char* StageName(TransferPosition::Stage stage) {
  switch (stage) {
    case TransferPosition::Stage::kNotStarted:
      return "not started";
    case TransferPosition::Stage::kOpeningBackup:
      return "opening the backup";
    case TransferPosition::Stage::kOpeningFile:
      return "opening the fresh file";
    case TransferPosition::Stage::kCopying:
      return "copying";
    case TransferPosition::Stage::kClosing:
      return "closing";
    case TransferPosition::Stage::kDone:
      return "done";
  }
  return "?";
}

// Gives one line for a report, such as "failed with 'x' (copying, 2 records, at record 2 field
// 0)". The position is printed for successes as well, because CompareEnds also tells two
// successful ends apart by it.
std::string DescribeEnd(const TransferEnd& end) {
  const TransferPosition& at = end.position;
  std::string text = end.ok ? "wrote " + std::to_string(end.written.size()) + " bytes"
                            : "failed with '" + end.error + "'";
  text += " (" + std::string(StageName(at.stage)) + ", " + std::to_string(at.records) +
          " records, at record " + std::to_string(at.record) + " field " +
          std::to_string(at.field) + ")";
  return text;
}

// All four members must agree, so two routes that fail with the same message at different fields
// still count as different.
bool SamePosition(const TransferPosition& a, const TransferPosition& b) {
  return a.stage == b.stage && a.records == b.records && a.record == b.record && a.field == b.field;
}

// The same value exactly: the same alternative, text and bytes byte for
// byte, doubles bit for bit.
bool SameValue(const Value& a, const Value& b) {
  // This must come first: std::get<double>(b) below throws when b holds another alternative.
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a)) {
    // Comparing with == would call a NaN different from itself and 0.0 the same as -0.0; the bit
    // patterns get both right.
    return std::bit_cast<uint64_t>(*x) == std::bit_cast<uint64_t>(std::get<double>(b));
  }
  return a == b;
}

// The value at field position `position` of shown record `record`, if the
// packet has one there.
std::optional<Value> ShownValue(const Packet& packet, size_t record, size_t position) {
  // Both arguments are positions, not storage indexes: `record` counts shown records and
  // `position` counts field positions. Each is translated through its own table before it touches
  // packet.records or the values.
  const std::vector<size_t> shown = packet::VisibleRecords(packet);
  const std::vector<size_t> positions = packet::FieldPositions(packet);
  if (record >= shown.size() || position >= positions.size()) return std::nullopt;
  const std::vector<Value>& values = packet.records[shown[record]].values;
  // A record may hold fewer values than the packet has definitions, so the translated index needs
  // a check of its own.
  if (positions[position] >= values.size()) return std::nullopt;
  return values[positions[position]];
}

// Names a field by its position for a report, with "?" for a position the packet lacks. The backup
// and the fresh file can have different field counts, so that case is reachable.
std::string FieldLabel(const Packet& packet, size_t position) {
  const std::vector<size_t> positions = packet::FieldPositions(packet);
  if (position >= positions.size()) return "?";
  const FieldDef& field = packet.fields[positions[position]];
  return "'" + field.name + "' (" + std::string(packet::KindName(field.kind)) + ")";
}

// Where two fresh files that both routes wrote part: the first stored
// record and field position whose values differ, with the backup's value
// there.
std::string WhereWrittenParts(const TransferFiles& files, const std::string& through_text,
                              const std::string& planned) {
  Packet a;
  Packet b;
  Packet backup;
  // Without all three packets no record can be pointed out, so the report falls back to a general
  // sentence.
  if (!packet::DecodePacket(through_text, &a).ok || !packet::DecodePacket(planned, &b).ok ||
      !packet::DecodePacket(files.backup, &backup).ok) {
    return "the written bytes differ";
  }
  if (a.records.size() != b.records.size()) return "the written record counts differ";
  // The positions of `a` serve `b` as well, since both files were written from the same template.
  const std::vector<size_t> positions = packet::FieldPositions(a);
  for (size_t r = 0; r < a.records.size(); ++r) {
    const std::vector<Value> x = a.records[r].values;
    const std::vector<Value> y = b.records[r].values;
    for (size_t p = 0; p < positions.size(); ++p) {
      const size_t d = positions[p];
      // A value missing from either record counts as a difference, even when it is missing from
      // both; the report then says "nothing" for that side.
      if (d < x.size() && d < y.size() && SameValue(x[d], y[d])) continue;
      // Stored records follow the backup's shown order, after the
      // template's own records.
      const size_t copied = std::min(a.records.size(), packet::VisibleRecords(backup).size());
      const size_t own = a.records.size() - copied;
      std::string text = "stored record " + std::to_string(r) + ", field position " +
                         std::to_string(p) + ": from " + FieldLabel(backup, p) + " to " +
                         FieldLabel(a, p);
      // The template's own records have no source in the backup, so a value read is given only for
      // copied ones.
      if (r >= own) {
        if (const std::optional<Value> read = ShownValue(backup, r - own, p)) {
          text += ", value read " + DescribeValue(*read);
        }
      }
      text += ": through text stores " + (d < x.size() ? DescribeValue(x[d]) : "nothing") +
              ", planned stores " + (d < y.size() ? DescribeValue(y[d]) : "nothing");
      return text;
    }
  }
  // Reached when every stored value matches, which leaves the header, the metadata or the way a
  // value is spelled as the place of the difference.
  return "the written bytes differ, not in the values (" + std::to_string(through_text.size()) +
         " and " + std::to_string(planned.size()) + " bytes)";
}

// Returns an empty text when both ends agree, else a report. Success is compared first, so testing
// through_text.ok alone is enough to choose between written bytes and error text. `other_route`
// only labels the second end in the report.
std::string CompareEnds(const TransferFiles& files, const TransferEnd& through_text,
                        const TransferEnd& planned, const char* other_route = "planned") {
  const bool alike = through_text.ok == planned.ok &&
                     SamePosition(through_text.position, planned.position) &&
                     (through_text.ok ? through_text.written == planned.written
                                      : through_text.error == planned.error);
  if (alike) return {};
  std::string text =
      "through text " + DescribeEnd(through_text) + "; " + other_route + " " + DescribeEnd(planned);
  // Two written files can be compared value by value. Otherwise the value that stopped the text
  // route is looked up in the backup, but only if it failed while copying, the stage in which its
  // position points at a record and field.
  if (through_text.ok && planned.ok) {
    text += ": " + WhereWrittenParts(files, through_text.written, planned.written);
  } else if (!through_text.ok && through_text.position.stage == TransferPosition::Stage::kCopying) {
    Packet backup;
    const TransferPosition& at = through_text.position;
    // The position's numbers are signed and may be negative; cast to size_t they would become
    // huge, so they are tested first.
    if (packet::DecodePacket(files.backup, &backup).ok && at.record >= 0 && at.field >= 0) {
      if (const std::optional<Value> read =
              ShownValue(backup, static_cast<size_t>(at.record), static_cast<size_t>(at.field))) {
        text += "; value read " + DescribeValue(*read) + " from " +
                FieldLabel(backup, static_cast<size_t>(at.field));
      }
    }
  }
  return text;
}

void AppendEscaped(std::string_view bytes, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : bytes) {
    // Plain char may be signed, and a byte such as 0xE9 would then give a negative index into
    // kHex. As unsigned it is written as \xe9. Quotes and backslashes are escaped too, so the
    // quoted text can be read back without doubt.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
      out->push_back(c);
    } else {
      out->append("\\x");
      out->push_back(kHex[byte >> 4]);
      out->push_back(kHex[byte & 0xF]);
    }
  }
}

// Builds a packet with definitions and params but no records. The change log is dropped because
// there are no records left for it to refer to.
Packet TemplateOf(std::vector<FieldDef> fields, std::vector<packet::Property> params) {
  Packet shape;
  shape.fields = std::move(fields);
  std::erase_if(params, [](const packet::Property& p) { return p.name == "CHANGE_LOG"; });
  shape.params = std::move(params);
  return shape;
}

// `fields` with the first moved to the end. The parts of a nested record
// or an array follow it: each moves with it, and still names it.
std::vector<FieldDef> RotatedByOne(const std::vector<FieldDef>& fields) {
  if (fields.size() < 2) return fields;
  // The first block is the first field with the parts that directly follow it. If that is the
  // whole list, the rotation changes nothing.
  size_t first_block = 1;
  while (first_block < fields.size() && fields[first_block].is_part()) ++first_block;
  std::vector<FieldDef> rotated(fields.begin() + static_cast<std::ptrdiff_t>(first_block),
                                fields.end());
  rotated.insert(rotated.end(), fields.begin(),
                 fields.begin() + static_cast<std::ptrdiff_t>(first_block));
  // part_of is an index into the list, so it must follow the move. Take four fields where field 1
  // is a part of field 0: first_block is 2 and moved_back is 2, so the part's 0 becomes 2, the new
  // place of its parent. A part that named field 3 would now name 1.
  const size_t moved_back = fields.size() - first_block;
  for (FieldDef& field : rotated) {
    if (!field.is_part()) continue;
    field.part_of =
        field.part_of < first_block ? field.part_of + moved_back : field.part_of - first_block;
  }
  return rotated;
}

// The bytes of `packet` in the binary form, else in the XML form; nothing
// when neither writer takes it.
std::optional<std::string> AnyForm(const Packet& packet) {
  std::string bytes;
  if (packet::EncodePacket(packet, PacketForm::kBinary, &bytes).ok()) return bytes;
  // The second attempt starts from an empty string, whatever the first writer left in it.
  bytes.clear();
  if (packet::EncodePacket(packet, PacketForm::kXml, &bytes).ok()) return bytes;
  return std::nullopt;
}

}  // namespace

std::string DescribeValue(const Value& value) {
  // Nulls must be taken out first: what passes all the tests below is read as a string, and
  // std::get throws if it is anything else.
  if (packet::IsNull(value)) return "null";
  if (const auto* i = std::get_if<int64_t>(&value)) return "int64 " + std::to_string(*i);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "bool true" : "bool false";
  if (const auto* d = std::get_if<double>(&value)) {
    // Seventeen significant digits identify any finite double, and with sign, point and exponent
    // they need at most 24 characters. The bits need at most 16 hex digits, so neither conversion
    // can run out of room. The bits are given as well because NaN payloads do not show in the
    // digits.
    char digits[32];
    char bits[17];
    char* digits_end =
        std::to_chars(digits, digits + sizeof digits, *d, std::chars_format::general, 17).ptr;
    char* bits_end = std::to_chars(bits, bits + sizeof bits, std::bit_cast<uint64_t>(*d), 16).ptr;
    return "double " + std::string(digits, static_cast<size_t>(digits_end - digits)) + " (bits " +
           std::string(bits, static_cast<size_t>(bits_end - bits)) + ")";
  }
  const std::string& s = std::get<std::string>(value);
  std::string text = "string[" + std::to_string(s.size()) + "] \"";
  AppendEscaped(s, &text);
  text += "\"";
  return text;
}

// Runs one transfer in memory and returns how it ended; exceptions derived from std::exception
// become the error text. `output` reaches the transfer only through the extension of the file
// name.
TransferEnd RunTransfer(const TransferFiles& files, PacketForm output,
                        const dataset::TextForms& reading_forms,
                        const dataset::TextForms& writing_forms, TransferRoute route, int workers) {
  // Order matters: locals are destroyed in reverse, so the data sets go before the overlay they
  // were built on, and the overlay before the empty file system below it.
  NoFiles nothing;
  OverlayFileSystem fs(nothing);
  const std::string name = output == PacketForm::kXml ? "fresh.xml" : "fresh.cds";
  TransferEnd end;
  if (!Put(fs, cleaning::BackupName(name), files.backup) || !Put(fs, name, files.fresh)) {
    end.error = "the files could not be put in memory";
    return end;
  }
  HeldName dialog(name);
  dataset::TClientDataSet reading(fs, reading_forms, "CDSLeitura");
  dataset::TClientDataSet writing(fs, writing_forms, "CDSGravacao");
  try {
    // The position is written straight into `end`, so it still tells how far the transfer got when
    // an exception leaves this call.
    cleaning::TransferRecords(dialog, reading, writing, &end.position, nullptr, route, workers);
    end.ok = true;
    if (const std::optional<std::string_view> written = fs.ChangedBytes(name)) {
      // The view belongs to the overlay, which is gone once this function returns, so the bytes
      // are copied.
      end.written = std::string(*written);
    }
  } catch (const std::exception& error) {
    end.error = error.what();
    reading.Discard();
    writing.Discard();
  }
  return end;
}

// Compares planned with text first, then the byte route with text, and stops at the first
// difference. When all agree this takes five transfers, or six if XML refused the records.
// Afterwards through_text and planned hold the ends for the last form tried, which may be XML,
// while bytes and bytes_ahead are always binary.
RouteComparison CompareRoutes(const TransferFiles& files, const dataset::TextForms& reading_forms,
                              const dataset::TextForms& writing_forms) {
  RouteComparison comparison;
  PacketForm compared_in = PacketForm::kXml;
  for (const PacketForm output : {PacketForm::kXml, PacketForm::kBinary}) {
    compared_in = output;
    comparison.through_text =
        RunTransfer(files, output, reading_forms, writing_forms, TransferRoute::kThroughText);
    comparison.planned =
        RunTransfer(files, output, reading_forms, writing_forms, TransferRoute::kPlanned);
    comparison.difference = CompareEnds(files, comparison.through_text, comparison.planned);
    // A text route that fails while closing got through the copying, so it was the finished file
    // that XML would not take. Both routes failing alike there says little about the stored
    // values, so the loop goes on to compare them in binary. With any other agreed end, XML alone
    // is enough.
    const bool refused_by_xml =
        !comparison.through_text.ok &&
        comparison.through_text.position.stage == TransferPosition::Stage::kClosing;
    if (!comparison.difference.empty()) {
      comparison.difference =
          std::string(output == PacketForm::kXml ? "into XML: " : "into binary: ") +
          comparison.difference;
      break;
    }
    if (!refused_by_xml) break;
  }
  if (!comparison.difference.empty()) return comparison;
  // The byte route copies stored bytes only into the binary form: it is
  // held to the text route there.
  const TransferEnd text_into_binary =
      compared_in == PacketForm::kBinary
          ? comparison.through_text
          : RunTransfer(files, PacketForm::kBinary, reading_forms, writing_forms,
                        TransferRoute::kThroughText);
  comparison.bytes =
      RunTransfer(files, PacketForm::kBinary, reading_forms, writing_forms, TransferRoute::kBytes);
  const std::string bytes_difference =
      CompareEnds(files, text_into_binary, comparison.bytes, "bytes");
  if (!bytes_difference.empty()) {
    comparison.difference = "into binary: " + bytes_difference;
    return comparison;
  }
  // The same byte route again with two workers, held to the same text result, so that the number
  // of workers cannot change the bytes, the error or the position.
  comparison.bytes_ahead = RunTransfer(files, PacketForm::kBinary, reading_forms, writing_forms,
                                       TransferRoute::kBytes, /*workers=*/2);
  const std::string ahead_difference =
      CompareEnds(files, text_into_binary, comparison.bytes_ahead, "bytes built ahead");
  if (!ahead_difference.empty()) comparison.difference = "into binary: " + ahead_difference;
  return comparison;
}

// Builds a definition with its properties and default framing. A width of 0 or less, an empty
// subtype and negative decimals each mean that the property is left out; decimals of 0 are
// declared. When no default framing exists for the kind and width, size and type_word keep their
// initial values.
FieldDef FramedField(std::string name, FieldKind kind, int64_t width, std::string_view subtype,
                     int decimals, uint16_t attributes) {
  FieldDef field;
  field.name = std::move(name);
  field.kind = kind;
  field.attributes = attributes;
  std::optional<int64_t> declared;
  if (width > 0) {
    declared = width;
    field.properties.push_back(packet::MakeIntProperty("WIDTH", width));
  }
  if (!subtype.empty()) field.properties.push_back(packet::MakeStringProperty("SUBTYPE", subtype));
  if (decimals >= 0) field.properties.push_back(packet::MakeIntProperty("DECIMALS", decimals));
  if (const std::optional<packet::BinaryFraming> framing = packet::DefaultFraming(kind, declared)) {
    field.size = framing->size;
    field.type_word = framing->type_word;
  }
  return field;
}

// The target for records of any input: since fields are paired by position, the order here decides
// which kind each source field is converted to. Wide widths are in bytes, two for each unit, so
// Wide5 declares 10.
std::vector<FieldDef> EveryKindFields() {
  std::vector<FieldDef> fields = {
      FramedField("I1", FieldKind::kInt8),
      FramedField("U1", FieldKind::kUInt8),
      FramedField("I2", FieldKind::kInt16),
      FramedField("I4", FieldKind::kInt32),
      FramedField("I8", FieldKind::kInt64),
      FramedField("U2", FieldKind::kUInt16),
      FramedField("U4", FieldKind::kUInt32),
      FramedField("Flag", FieldKind::kBoolean),
      FramedField("Real", FieldKind::kFloat),
      FramedField("Money", FieldKind::kMoney, 0, "Money"),
      FramedField("Fixed0", FieldKind::kFixed, 20, {}, 0),
      FramedField("Fixed2", FieldKind::kFixed, 20, {}, 2),
      FramedField("Fixed4", FieldKind::kFixed, 20, {}, 4),
      FramedField("Fixed6", FieldKind::kFixed, 20, {}, 6),
      FramedField("Fixed18", FieldKind::kFixed, 20, {}, 18),
      FramedField("Day", FieldKind::kDate),
      FramedField("Clock", FieldKind::kTime),
      FramedField("Stamp", FieldKind::kDateTime),
      FramedField("Text1", FieldKind::kString, 1),
      FramedField("Text5", FieldKind::kString, 5),
      FramedField("Text300", FieldKind::kString, 300),
      FramedField("Wide1", FieldKind::kWideString, 2),
      FramedField("Wide5", FieldKind::kWideString, 10),
      FramedField("Wide300", FieldKind::kWideString, 600),
      FramedField("Memo", FieldKind::kMemo, 0, "Text"),
      FramedField("WideMemo", FieldKind::kWideMemo, 0, "WideText"),
      FramedField("Bytes1", FieldKind::kBytes, 1),
      FramedField("Bytes4", FieldKind::kBytes, 4),
      FramedField("Bytes16", FieldKind::kBytes, 16),
      FramedField("Varying", FieldKind::kBytes),
      FramedField("Varying8", FieldKind::kBytes),
      FramedField("Blob", FieldKind::kBlob, 0, "Binary"),
      FramedField("Picture", FieldKind::kGraphic, 0, "Graphics"),
  };
  // Varying bytes that still declare a width: framed as varying, WIDTH 8.
  for (FieldDef& field : fields) {
    if (field.name == "Varying8") field.properties.push_back(packet::MakeIntProperty("WIDTH", 8));
  }
  return fields;
}

// The first entry must stay the default settings, because CheckTransferRoutes uses index 0 for
// every template and picks its second choice from the rest. Several formats lose part of a value,
// such as "hh:nn:ss" without milliseconds or "m/d/yy" without the century, and the other routes
// must then store the same loss as the text route.
std::vector<dataset::FormatSettings> VariedSettings() {
  const auto settings = [](char separator, const char* date, const char* time) {
    dataset::FormatSettings made;
    made.decimal_separator = separator;
    made.short_date_format = date;
    made.long_time_format = time;
    return made;
  };
  return {
      dataset::FormatSettings(),
      settings(',', "dd/mm/yyyy", "hh:nn:ss"),
      settings('.', "yyyy-mm-dd", "hh:nn:ss.zzz"),
      settings(',', "d/m/yyyy", "h:n:s,zzz"),
      settings('.', "dd.mm.yyyy", "hh.nn.ss"),
      settings('.', "m/d/yy", "hh:nn:ss"),
      settings('.', "ddmmyyyy", "hhnnsszzz"),
      settings(',', "yyyy. mm. dd.", "hh nn ss"),
  };
}

std::string CheckTransferRoutes(const Codec& codec, std::string_view input) {
  Packet decoded;
  // An input that does not decode has nothing to transfer and counts as agreement.
  if (!codec.decode(input, &decoded).ok) return {};

  // The backup: the first shown records, as a packet of its own form, with
  // the values they show: a blob or memo an edit left out is the replaced
  // version's.
  Packet backup = TemplateOf(decoded.fields, decoded.params);
  backup.form = decoded.form;
  const std::vector<size_t> shown = packet::VisibleRecords(decoded);
  const std::vector<uint32_t> replaced = packet::ReplacedVersions(decoded);
  // The limit bounds the work, as every record kept here is copied again in each transfer of each
  // comparison.
  for (size_t i = 0; i < shown.size() && i < kMaxTransferRecords; ++i) {
    std::vector<Value> values = decoded.records[shown[i]].values;
    packet::FillUnchanged(decoded, replaced, shown[i], &values);
    backup.records.Append(0, values);
  }
  TransferFiles files;
  std::string own_form;
  // The input's own form is preferred, so that the transfer reads a backup of the same form; the
  // other is used only if that writer refuses. If neither takes the packet, there is no backup to
  // compare with.
  if (codec.encode(backup, &own_form).ok()) {
    files.backup = std::move(own_form);
  } else if (const std::optional<std::string> other = AnyForm(backup)) {
    files.backup = *other;
  } else {
    return {};
  }

  const std::pair<const char*, Packet> templates[] = {
      {"its own fields", TemplateOf(decoded.fields, decoded.params)},
      {"its fields rotated by one", TemplateOf(RotatedByOne(decoded.fields), decoded.params)},
      {"a field of every kind", TemplateOf(EveryKindFields(), {})},
  };

  // Both lists are built on the first call and shared by later ones. kSettings must come first,
  // since kForms is made from it and the same index is used in both.
  static const std::vector<dataset::FormatSettings> kSettings = VariedSettings();
  static const std::vector<std::unique_ptr<dataset::TextForms>> kForms = [] {
    std::vector<std::unique_ptr<dataset::TextForms>> forms;
    for (const dataset::FormatSettings& settings : kSettings) {
      forms.push_back(std::make_unique<dataset::TextForms>(settings));
    }
    return forms;
  }();
  // Picks one of the varied settings from the input's length alone, so the same input gets the
  // same choice when it is run again. With 8 settings the result is 1 to 7: an input of 10 bytes
  // gives 1 + 10 % 7 = 4.
  const size_t other = 1 + input.size() % (kForms.size() - 1);

  for (const auto& [label, shape] : templates) {
    const std::optional<std::string> fresh = AnyForm(shape);
    // A template that neither form can hold is skipped, and the remaining ones are still tried.
    if (!fresh) continue;
    files.fresh = *fresh;
    // Each template is tried with the default settings and one varied choice, which makes at most
    // six comparisons for an input. Reading and writing use the same forms.
    for (const size_t settings : {size_t{0}, other}) {
      const RouteComparison comparison = CompareRoutes(files, *kForms[settings], *kForms[settings]);
      if (!comparison.difference.empty()) {
        const dataset::FormatSettings& used = kSettings[settings];
        return std::string("into ") + label + ", separator '" + used.decimal_separator +
               "', dates '" + used.short_date_format + "', times '" + used.long_time_format +
               "': " + comparison.difference;
      }
    }
  }
  return {};
}

// Prints the difference before aborting, so the report stands beside the crash that makes a fuzzer
// keep the input.
void RequireTransferRoutes(const Codec& codec, std::string_view input) {
  const std::string difference = CheckTransferRoutes(codec, input);
  if (difference.empty()) return;
  std::fprintf(stderr, "transfer routes disagree: %s\n", difference.c_str());
  std::abort();
}

}  // namespace tambrel::fuzz
