// The text forms alone, column by column, on the values of the generated
// packet (PacketGenerator.h): ToText reads each value of a column as text into
// one reused string, FromText writes each of those texts back. Items are
// values, so the rate gives the time a value. A fixed-point column with two
// decimals is added, as the generated packet has none.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PacketGenerator.h"
#include "dataset/TextForms.h"

namespace {

using tambrel::dataset::FieldShape;
using tambrel::dataset::FormatSettings;
using tambrel::dataset::TextForms;
using tambrel::packet::Value;

constexpr size_t kRecords = 100'000;

struct Column {
  FieldShape shape;
  std::vector<Value> values;
  std::vector<std::string> texts;
};

// The packet's ten columns, then the fixed-point one.
const std::vector<Column>& Columns(const TextForms& forms) {
  static const std::vector<Column> columns = [&] {
    const tambrel::packet::Packet packet = tambrel::bench::MakeBenchPacket(kRecords);
    std::vector<Column> made;
    for (size_t f = 0; f < packet.fields.size(); ++f) {
      Column column;
      column.shape = tambrel::dataset::ShapeOf(packet.fields[f]);
      for (const auto& record : packet.records) column.values.push_back(record.values[f]);
      made.push_back(std::move(column));
    }
    Column fixed;
    fixed.shape = FieldShape{tambrel::packet::FieldKind::kFixed, "Cost", 0, 2};
    uint64_t x = 0x2545F4914F6CDD1Du;
    for (size_t r = 0; r < kRecords; ++r) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      fixed.values.emplace_back(static_cast<int64_t>(x % 100'000'000) - 50'000'000);
    }
    made.push_back(std::move(fixed));
    for (Column& column : made) {
      for (const Value& value : column.values) {
        column.texts.push_back(forms.ToText(column.shape, value));
      }
    }
    return made;
  }();
  return columns;
}

const TextForms& Forms(int64_t look) {
  static const TextForms dot{FormatSettings()};
  static const TextForms comma = [] {
    FormatSettings settings;
    settings.decimal_separator = ',';
    settings.short_date_format = "dd/mm/yyyy";
    return TextForms{settings};
  }();
  return look == 0 ? dot : comma;
}

void BM_ToText(benchmark::State& state) {
  const TextForms& forms = Forms(state.range(1));
  const Column& column = Columns(Forms(0))[static_cast<size_t>(state.range(0))];
  std::string text;
  for (auto _ : state) {
    for (const Value& value : column.values) {
      forms.ToText(column.shape, value, &text);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetLabel(column.shape.name);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(column.values.size()));
}

void BM_FromText(benchmark::State& state) {
  const Column& column = Columns(Forms(0))[static_cast<size_t>(state.range(0))];
  const TextForms& forms = Forms(0);
  for (auto _ : state) {
    for (const std::string& text : column.texts) {
      Value value = forms.FromText(column.shape, text);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetLabel(column.shape.name);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(column.texts.size()));
}

// Column index, then the settings (0: '.', yyyy-mm-dd; 1: ',', dd/mm/yyyy).
BENCHMARK(BM_ToText)->ArgsProduct({benchmark::CreateDenseRange(0, 10, 1), {0, 1}});
BENCHMARK(BM_FromText)->DenseRange(0, 10, 1);

}  // namespace

BENCHMARK_MAIN();
