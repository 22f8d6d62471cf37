#include "RoundTrip.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace tambrel::fuzz {
namespace {

using packet::FieldDef;
using packet::Packet;
using packet::Value;

bool IsEmpty(const Packet& packet) {
  return packet.fields.empty() && packet.params.empty() && packet.records.empty() &&
         !packet.changed;
}

bool SameValue(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return *x == y || (std::isnan(*x) && std::isnan(y));
  }
  return a == b;
}

std::string CompareFields(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b,
                          const std::string& where) {
  if (a.size() != b.size()) return where + "field count changed";
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string at = where + "field " + std::to_string(i) + " (" + a[i].name + "): ";
    if (a[i].name != b[i].name) return at + "name changed to " + b[i].name;
    if (a[i].kind != b[i].kind) return at + "kind changed";
    if (a[i].attributes != b[i].attributes) return at + "attributes changed";
    if (a[i].properties.size() != b[i].properties.size()) return at + "property count changed";
    for (size_t p = 0; p < a[i].properties.size(); ++p) {
      const auto& x = a[i].properties[p];
      const auto& y = b[i].properties[p];
      if (x.name != y.name || x.size != y.size || x.type_word != y.type_word ||
          x.payload != y.payload) {
        return at + "property " + x.name + " changed";
      }
    }
    if (std::string nested = CompareFields(a[i].children, b[i].children, at); !nested.empty()) {
      return nested;
    }
  }
  return {};
}

// What decode(encode(p)) changed in p, or empty.
std::string ComparePackets(const Packet& a, const Packet& b) {
  if (std::string fields = CompareFields(a.fields, b.fields, ""); !fields.empty()) return fields;
  if (a.params.size() != b.params.size()) return "dataset property count changed";
  for (size_t i = 0; i < a.params.size(); ++i) {
    if (a.params[i].name != b.params[i].name) return "dataset property name changed";
    if (a.params[i].payload != b.params[i].payload) {
      return "dataset property " + a.params[i].name + " changed";
    }
  }
  if (a.records.size() != b.records.size()) return "record count changed";
  for (size_t r = 0; r < a.records.size(); ++r) {
    const auto& x = a.records[r];
    const auto& y = b.records[r];
    const std::string at = "record " + std::to_string(r + 1) + ": ";
    if (x.state != y.state) return at + "state changed";
    if (x.values.size() != y.values.size()) return at + "value count changed";
    for (size_t v = 0; v < x.values.size(); ++v) {
      if (!SameValue(x.values[v], y.values[v])) {
        return at + "value of field " + std::to_string(v) + " changed";
      }
    }
  }
  return {};
}

}  // namespace

std::string CheckRoundTrip(const Codec& codec, std::string_view input) {
  const std::string name = codec.name;
  Packet decoded;
  const packet::DecodeResult result = codec.decode(input, &decoded);
  if (!result.ok) {
    if (result.reason.empty()) return name + ": a failed decode gives no reason";
    return IsEmpty(decoded) ? std::string() : name + ": a failed decode left a packet behind";
  }

  std::string first;
  Status status = codec.encode(decoded, &first);
  if (!status.ok()) return name + ": a decoded packet does not encode: " + status.message();
  if (codec.reencodes_input_exactly && first != input) {
    size_t at = 0;
    while (at < first.size() && at < input.size() && first[at] == input[at]) ++at;
    return name + ": re-encoding changed the bytes from offset " + std::to_string(at) + " (" +
           std::to_string(input.size()) + " bytes in, " + std::to_string(first.size()) + " out)";
  }

  Packet again;
  const packet::DecodeResult second_result = codec.decode(first, &again);
  if (!second_result.ok) {
    return name + ": its own output does not decode: " + second_result.Describe();
  }
  if (std::string changed = ComparePackets(decoded, again); !changed.empty()) {
    return name + ": decode(encode(p)) differs from p: " + changed;
  }
  std::string second;
  status = codec.encode(again, &second);
  if (!status.ok()) return name + ": a re-decoded packet does not encode: " + status.message();
  if (second != first) return name + ": encoding is not stable";
  return {};
}

void RequireRoundTrip(const Codec& codec, std::string_view input) {
  const std::string failure = CheckRoundTrip(codec, input);
  if (failure.empty()) return;
  std::fprintf(stderr, "round trip broken: %s\n", failure.c_str());
  std::abort();
}

}  // namespace tambrel::fuzz
