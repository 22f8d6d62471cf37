#pragma once

// Checks on data packets for the codec tests over our own fixtures
// (tests/data) and over the samples suite: decoding and encoding that must
// succeed, packet comparison, and the checks every binary file gets.
//
// The Expect* functions use gtest assertions. Those that can end early (an
// ASSERT_ inside) say so; wrap them in ASSERT_NO_FATAL_FAILURE when the test
// goes on to use what they produced.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/Packet.h"

namespace tambrel::testing {

// --- Decoding and encoding that must succeed ----------------------------------

// Each fails the running test (without ending it) when the call fails, and
// returns what the call left: check sizes before indexing.
packet::Packet DecodedBinary(std::string_view bytes);
packet::Packet DecodedXml(std::string_view bytes);
std::string EncodedBinary(const packet::Packet& packet);
std::string EncodedXml(const packet::Packet& packet);

// A field definition as the engine makes one: the kind's default binary
// framing, and a WIDTH property when `width` is given.
packet::FieldDef MakeField(std::string name, packet::FieldKind kind,
                           std::optional<int64_t> width = std::nullopt);

// EncodeXml refuses `packet` with exactly `message`, leaving its output empty.
void ExpectXmlWriterRefuses(const packet::Packet& packet, std::string_view message);

// --- Comparing packets ---------------------------------------------------------

// Upper-case hex digits of `bytes`, so that payloads show readably in failures.
std::string Hex(std::string_view bytes);

void ExpectSameProperties(const std::vector<packet::Property>& actual,
                          const std::vector<packet::Property>& expected);
// Names, kinds, binary framing, attributes, properties, the XML extras and,
// recursively, the parts of nested fields.
void ExpectSameFields(const std::vector<packet::FieldDef>& actual,
                      const std::vector<packet::FieldDef>& expected);
// Values compare as variants; doubles also by sign, so that -0 stays -0.
void ExpectSameValue(const packet::Value& actual, const packet::Value& expected);
// Fields, dataset properties and every stored record with its state.
void ExpectSamePacket(const packet::Packet& actual, const packet::Packet& expected);

std::vector<std::string> FieldNames(const std::vector<packet::FieldDef>& fields);

// --- What a binary file holds --------------------------------------------------

struct FieldExpectation {
  std::string name;
  packet::FieldKind kind;
  uint16_t size;
  uint16_t type_word;
  uint16_t attributes;
  std::optional<int64_t> width;
  std::optional<std::string> subtype;
};

FieldExpectation StringField(std::string name, int64_t width);
FieldExpectation Int32Field(std::string name);
FieldExpectation AutoIncField(std::string name);
// A field with no attributes, width or subtype.
FieldExpectation PlainField(std::string name, packet::FieldKind kind, uint16_t size,
                            uint16_t type_word);

struct PacketExpectation {
  const char* file;
  std::vector<FieldExpectation> fields;
  std::vector<std::string> params;  // the dataset properties' names, in order
  size_t stored;                    // records stored
  size_t visible;                   // records the dataset shows
};

// `packet`, freshly decoded from binary `expected.file`: its form, field
// definitions, dataset property names and record counts. Ends early when
// the number of fields is wrong.
void ExpectBinaryDefinitionsAndCounts(const packet::Packet& packet,
                                      const PacketExpectation& expected);

// --- Checks every binary file gets ---------------------------------------------

// Decoded and encoded again, `bytes` come back unchanged. Ends early when
// either call fails.
void ExpectBinaryReencodesByteForByte(std::string_view bytes);

// Every proper prefix of `bytes` is refused with a reason and an offset
// within the prefix, and leaves the packet it was given empty.
void ExpectEveryBinaryTruncationFailsCleanly(std::string_view bytes);

// `loaded` written in the binary form and read back into `back` keeps its
// field names, kinds and attributes, change log, auto-increment value,
// stored records and view. Ends early when the form cannot be written or
// read, or when the field or record counts differ.
void ExpectSameThroughTheBinaryForm(const packet::Packet& loaded, packet::Packet* back);

// The binary form cannot hold `packet` (text outside Windows-1252): the
// encoder says so and leaves its output empty.
void ExpectBinaryFormRefusesText(const packet::Packet& packet);

// --- The XML writer --------------------------------------------------------------

// `loaded` written by the XML writer starts with the writer's prolog, reads
// back as the same packet and is written again byte for byte. Returns what
// was written.
std::string ExpectXmlWriterRoundTrip(const packet::Packet& loaded);

// --- Parameter names --------------------------------------------------------------

// A name gtest accepts for a parameter that is a file name: the name without
// its extension, every character but ASCII letters and digits as '_'.
std::string FileParamName(std::string_view file);

}  // namespace tambrel::testing
