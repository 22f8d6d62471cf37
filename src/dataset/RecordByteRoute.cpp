#include "dataset/RecordByteRoute.h"

#include <cstring>

#include "packet/BinaryFormat.h"
#include "packet/FieldKinds.h"

namespace tambrel::dataset {
namespace {

using packet::FieldDef;
using packet::FieldKindInfo;
using packet::HeldCell;
using packet::KindInfo;
using packet::TextCoding;
using packet::Value;
using packet::ValueClass;
using StepKind = TransferStep::Kind;

bool Varying(const FieldDef& definition) {
  return (definition.type_word & packet::kTypeVarying) != 0;
}

bool PackedDecimal(const FieldDef& definition) {
  return definition.kind == packet::FieldKind::kFixed &&
         definition.size == packet::kPackedFixedSize;
}

// True when the text read from `content` (8-bit, or UTF-16LE when `wide`)
// is written back as the same bytes into a field `width` characters (wide:
// units) wide, 0 for unlimited: no NUL, where the text would be cut, and
// no more characters than the width. An unpaired surrogate is kept both
// ways (TextEncoding.h).
bool KeptText(std::string_view content, bool wide, size_t width) {
  const size_t unit = wide ? 2 : 1;
  if (width != 0 && content.size() / unit > width) return false;
  for (size_t i = 0; i + unit <= content.size(); i += unit) {
    if (content[i] == '\0' && (!wide || content[i + 1] == '\0')) return false;
  }
  return true;
}

// Sets the null flag of field `field` in the record's flags at the start of
// `*out`.
void MarkNull(size_t field, std::string* out) {
  char& flags = (*out)[field / 4];
  flags = static_cast<char>(static_cast<unsigned char>(flags) |
                            (packet::kNullFlagNull << (2 * (field % 4))));
}

}  // namespace

RecordByteRoute::RecordByteRoute(TClientDataSet& reading, TClientDataSet& writing,
                                 const std::vector<TransferStep>& plan) {
  const int positions = reading.FieldCount();
  // Nested records have parts without positions, which the planned route
  // leaves alone; every other cell must belong to a position on both sides.
  if (static_cast<size_t>(positions) != reading.DefinitionCount() ||
      static_cast<size_t>(writing.FieldCount()) != writing.DefinitionCount() ||
      writing.FieldCount() < positions || plan.size() != static_cast<size_t>(positions)) {
    return;
  }
  written_fields_ = writing.DefinitionCount();
  // A field the records do not fill is written null, which a required one
  // refuses: the planned route says so.
  for (int p = positions; p < writing.FieldCount(); ++p) {
    if (writing.Fields(p).Required()) return;
  }
  for (int p = 0; p < positions; ++p) {
    const TField& from = reading.Fields(p);
    const TField& to = writing.Fields(p);
    const FieldDef& written = to.Definition();
    if (from.DefinitionIndex() != static_cast<size_t>(p) ||
        to.DefinitionIndex() != static_cast<size_t>(p) || to.ReadOnly() || PackedDecimal(written)) {
      return;
    }
    const TransferStep& step = plan[static_cast<size_t>(p)];
    const FieldKindInfo& kind = KindInfo(written.kind);
    Cell cell;
    cell.definition = static_cast<size_t>(p);
    cell.step = &step;
    switch (step.kind()) {
      case StepKind::kBoolean:
        cell.rule = Rule::kCopyBoolean;
        packet::AppendLittleEndian(cell.stored_true, packet::kBooleanTrue, written.size);
        break;
      case StepKind::kInteger:  // an unsigned 64-bit value past int64's range
        // A whole number of the very kind it is written as: every value its
        // bytes hold is in the kind's range, and the writer stores it in
        // those same bytes.
        if (from.Definition().kind == written.kind) {
          cell.rule = Rule::kCopy;
          break;
        }
        [[fallthrough]];
      case StepKind::kFloat:
      case StepKind::kFixed:
      case StepKind::kDate:
      case StepKind::kTime:
      case StepKind::kDateTime:
        cell.rule = Rule::kNumber;
        cell.size = written.size;
        cell.min = kind.min;
        cell.max = kind.max;
        cell.number_is_double =
            kind.value_class == ValueClass::kFloat || kind.value_class == ValueClass::kDateTime;
        break;
      case StepKind::kText: {
        // Fixed-length text is framed otherwise.
        if (kind.coding == TextCoding::kNone || !Varying(written) || kind.is_blob) return;
        cell.wide = kind.coding == TextCoding::kUtf16Le;
        cell.rule = Rule::kString;
        cell.width = to.Shape().width;
        cell.prefix = written.size;
        cell.null_is_empty_text = true;
        const std::string_view empty =
            cell.wide ? packet::kEmptyWideStringStored : packet::kEmptyStringStored;
        packet::AppendLittleEndian(cell.empty_text, empty.size(), written.size);
        cell.empty_text.append(empty);
        break;
      }
      case StepKind::kMemo:
        // Memos and blobs keep every byte; wide memos are UTF-16, whose
        // unpaired surrogates the text would not keep.
        if (!kind.is_blob || !Varying(written) || kind.coding == TextCoding::kUtf16Le) return;
        cell.rule = Rule::kCopy;
        cell.null_is_empty_text = true;
        packet::AppendLittleEndian(cell.empty_text, 0, written.size);
        break;
      case StepKind::kBytesCut:
        cell.rule = Rule::kBytes;
        cell.width = to.Shape().width;
        cell.prefix = Varying(written) ? written.size : 0;
        break;
      default:
        return;
    }
    // A null that stays null in a required field is refused by the post.
    if (to.Required() && !cell.null_is_empty_text) return;
    cells_.push_back(std::move(cell));
  }
  // The cells' bytes are the writer's only when both frame them alike.
  const packet::RecordSource* source = reading.CurrentSource();
  if (source == nullptr) return;
  for (const Cell& cell : cells_) {
    const TField& to = writing.Fields(static_cast<int>(cell.definition));
    if (!source->FramedAs(cell.definition, to.Definition())) return;
  }
  usable_ = true;
}

bool RecordByteRoute::Build(const packet::RecordSource& source,
                            const std::vector<HeldCell>& cells, std::string* out) const {
  if (cells.size() != cells_.size()) return false;
  out->assign(packet::NullFlagBytes(written_fields_), '\0');
  // Fields the records do not fill are null.
  for (size_t f = cells_.size(); f < written_fields_; ++f) MarkNull(f, out);
  thread_local Value value;
  thread_local Value kept;
  for (const Cell& cell : cells_) {
    const HeldCell& held = cells[cell.definition];
    const size_t f = cell.definition;
    if (held.null) {
      if (cell.null_is_empty_text) {
        out->append(cell.empty_text);
      } else {
        MarkNull(f, out);
      }
      continue;
    }
    switch (cell.rule) {
      case Rule::kCopy:
        break;
      case Rule::kCopyBoolean:
        if (held.bytes != cell.stored_true &&
            held.bytes.find_first_not_of('\0') != std::string_view::npos) {
          return false;
        }
        break;
      case Rule::kNumber: {
        // The value the step makes of the stored one, stored as the writer
        // stores it (the same checks, the same bytes).
        source.DecodeCell(f, held, &value);
        if (!cell.step->TryApply(value, &kept)) return false;
        uint64_t raw = 0;
        if (cell.number_is_double) {
          const auto* number = std::get_if<double>(&kept);
          if (number == nullptr) return false;
          std::memcpy(&raw, number, sizeof raw);
        } else {
          const auto* number = std::get_if<int64_t>(&kept);
          if (number == nullptr || *number < cell.min || *number > cell.max) return false;
          raw = static_cast<uint64_t>(*number);
        }
        packet::AppendLittleEndian(*out, raw, cell.size);
        continue;
      }
      case Rule::kString: {
        const std::string_view content = held.bytes.substr(cell.prefix);
        if (content.empty()) {
          // Read as the empty text, which the writer stores in its own way.
          out->append(cell.empty_text);
          continue;
        }
        const std::string_view stored_empty =
            cell.wide ? packet::kEmptyWideStringStored : packet::kEmptyStringStored;
        if (content != stored_empty && !KeptText(content, cell.wide, cell.width)) return false;
        break;
      }
      case Rule::kBytes: {
        const std::string_view content = held.bytes.substr(cell.prefix);
        if (content.empty()) {
          MarkNull(f, out);
          continue;
        }
        if (cell.width != 0 && content.size() > cell.width) return false;
        break;
      }
    }
    out->append(held.bytes);
  }
  return true;
}

}  // namespace tambrel::dataset
