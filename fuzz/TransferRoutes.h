#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "RoundTrip.h"
#include "cleaning/RecordTransfer.h"
#include "dataset/FormatSettings.h"
#include "dataset/TextForms.h"
#include "packet/Packet.h"

namespace tambrel::fuzz {

// The two routes of a record transfer side by side. A transfer copies the
// records of a backup into a template's copy, one value at a time, either
// through text (the reference) or by the plan that foresees what the text
// does (cleaning::TransferRoute). Both must end alike, and these run them
// on files held in memory and say where they part.

// How one transfer ended.
struct TransferEnd {
  bool ok = false;
  std::string written;  // when ok: the bytes of the fresh file
  std::string error;    // when not: the text of what was thrown
  cleaning::TransferPosition position;
};

// The two files a transfer opens, each in either form.
struct TransferFiles {
  std::string backup;  // the records read
  std::string fresh;   // the template the records are written into
};

// One transfer of `files` along `route`, the backup read through
// `reading_forms`, the template written through `writing_forms`; the fresh
// file is written in `output` form. Nothing is read from or written to
// disk, and nothing is thrown: a failure is told in the end. `workers` as
// for cleaning::TransferRecords.
TransferEnd RunTransfer(const TransferFiles& files, packet::PacketForm output,
                        const dataset::TextForms& reading_forms,
                        const dataset::TextForms& writing_forms, cleaning::TransferRoute route,
                        int workers = -1);

// The routes over the same files. The planned route is held to the text
// route with the fresh file written in the XML form, which keeps every text
// byte for byte (the binary form stores 8-bit text in Windows-1252); when
// the text route fails there on closing (a value the XML form cannot
// carry), both are run again into the binary form, which keeps every value
// a decoded packet can hold. The byte route, which copies stored bytes only
// into the binary form, is then held to the text route there, run on the
// calling thread alone and with its records built ahead on two workers.
struct RouteComparison {
  TransferEnd through_text;
  TransferEnd planned;
  // The byte route into the binary form, held to the text route there.
  TransferEnd bytes;
  TransferEnd bytes_ahead;  // the same, built ahead on two workers
  // Empty when the routes agree: the same bytes written, or the same error
  // text at the same stage, record and field. Otherwise what differs, with
  // the backup's value and both stored values where a written value parts.
  std::string difference;
};
RouteComparison CompareRoutes(const TransferFiles& files, const dataset::TextForms& reading_forms,
                              const dataset::TextForms& writing_forms);

// A value as messages show it: its alternative and its exact content
// (doubles with their bits, text and bytes with every byte outside
// printable ASCII escaped).
std::string DescribeValue(const packet::Value& value);

// A field of `kind` framed as the binary writer frames a new one, with the
// WIDTH, SUBTYPE and DECIMALS given (none where absent or empty).
packet::FieldDef FramedField(std::string name, packet::FieldKind kind, int64_t width = 0,
                             std::string_view subtype = {}, int decimals = -1,
                             uint16_t attributes = 0);

// A field of every kind that holds values, each in the shapes whose
// differences change what a text does: integers of every size (8-bit ones
// too), money,
// fixed-point of 0, 2, 4, 6 and 18 decimals, 8-bit and wide text of widths
// 1, 5 and 300, fixed bytes of 1, 4 and 16 bytes, varying bytes with and
// without a width, every blob kind.
std::vector<packet::FieldDef> EveryKindFields();

// Format settings that change what the texts look like: the defaults, ','
// for the decimal separator, times with milliseconds, dates with one-digit
// numbers and other orders, and patterns whose numbers touch or whose
// literals hold blanks (which do not read back as written).
std::vector<dataset::FormatSettings> VariedSettings();

// The fuzz entry points' oracle. For a packet that `codec` decodes from
// `input`: its first kMaxTransferRecords shown records, with the values they
// show (a blob an edit left out filled from the version it replaced), are
// transferred along both routes into its own fields, into its fields
// rotated by one position (the parts of a nested record or an array moving
// with it), and into EveryKindFields(), under the default settings and
// under one of VariedSettings() chosen by the input's size. Empty when every
// pair of transfers agrees, else the first difference.
inline constexpr size_t kMaxTransferRecords = 64;
std::string CheckTransferRoutes(const Codec& codec, std::string_view input);

// Runs CheckTransferRoutes and aborts with its text on a difference.
void RequireTransferRoutes(const Codec& codec, std::string_view input);

}  // namespace tambrel::fuzz
