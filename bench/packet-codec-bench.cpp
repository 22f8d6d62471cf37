// Load (DecodePacket of an in-memory buffer) and save (EncodePacket) of the
// generated packet (PacketGenerator.h) at 10k, 100k and 1M records, in both
// forms. Reports records/s (items) and bytes/s of the encoded form. Nothing
// here touches the disk.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "PacketGenerator.h"
#include "packet/PacketCodec.h"

namespace {

using tambrel::packet::Packet;
using tambrel::packet::PacketForm;

// The packet and its two encodings for one record count. Only the latest
// count is kept: at 1M records a packet alone takes several hundred MB.
struct Corpus {
  size_t records = 0;
  Packet packet;
  std::string binary;
  std::string xml;
};

const Corpus& CorpusFor(size_t records) {
  static std::unique_ptr<Corpus> corpus;
  if (!corpus || corpus->records != records) {
    corpus.reset();
    auto made = std::make_unique<Corpus>();
    made->records = records;
    made->packet = tambrel::bench::MakeBenchPacket(records);
    for (auto [form, out] :
         {std::pair{PacketForm::kBinary, &made->binary}, std::pair{PacketForm::kXml, &made->xml}}) {
      const tambrel::Status status = tambrel::packet::EncodePacket(made->packet, form, out);
      if (!status.ok()) {
        std::cerr << "cannot encode the generated packet: " << status.message() << '\n';
        std::abort();
      }
    }
    corpus = std::move(made);
  }
  return *corpus;
}

PacketForm FormOf(const benchmark::State& state) {
  return state.range(1) == 0 ? PacketForm::kBinary : PacketForm::kXml;
}

void BM_Load(benchmark::State& state) {
  const Corpus& corpus = CorpusFor(static_cast<size_t>(state.range(0)));
  const std::string& bytes = FormOf(state) == PacketForm::kBinary ? corpus.binary : corpus.xml;
  for (auto _ : state) {
    Packet packet;
    const auto result = tambrel::packet::DecodePacket(bytes, &packet);
    if (!result.ok) {
      state.SkipWithError(result.Describe().c_str());
      break;
    }
    size_t loaded = packet.records.size();
    benchmark::DoNotOptimize(loaded);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_Save(benchmark::State& state) {
  const Corpus& corpus = CorpusFor(static_cast<size_t>(state.range(0)));
  const PacketForm form = FormOf(state);
  size_t size = 0;
  for (auto _ : state) {
    std::string out;
    const tambrel::Status status = tambrel::packet::EncodePacket(corpus.packet, form, &out);
    if (!status.ok()) {
      state.SkipWithError(status.message().c_str());
      break;
    }
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// Sizes outermost so that each packet is made once; form 0 binary, 1 XML.
void Register() {
  for (int64_t records : {10'000, 100'000, 1'000'000}) {
    for (int64_t form : {0, 1}) {
      const std::string suffix = form == 0 ? "Binary" : "Xml";
      benchmark::RegisterBenchmark(("Load" + suffix).c_str(), BM_Load)
          ->Args({records, form})
          ->ArgNames({"records", "xml"})
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Save" + suffix).c_str(), BM_Save)
          ->Args({records, form})
          ->ArgNames({"records", "xml"})
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
