// Writing the generated packet (PacketGenerator.h) of 1M records to a file,
// as a clean does at its end: encoded a piece at a time into the staged file
// (WritePacketFile) at several piece sizes, against encoding the whole
// packet into one buffer and writing that (EncodePacket, WriteWholeFile).
// Each write is flushed to the device. The file is made in the current
// folder as packet-write-bench.out and removed at the end.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "PacketGenerator.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "platform/WholeFile.h"

namespace {

using tambrel::packet::Packet;
using tambrel::packet::PacketForm;

constexpr char kOut[] = "packet-write-bench.out";

const Packet& BenchPacket(size_t records) {
  static std::unique_ptr<Packet> packet;
  static size_t made_for = 0;
  if (!packet || made_for != records) {
    packet.reset();
    packet = std::make_unique<Packet>(tambrel::bench::MakeBenchPacket(records));
    made_for = records;
  }
  return *packet;
}

// Arguments: records, form (0 binary, 1 XML), piece size in KiB (0: the
// whole packet in one buffer).
void BM_WriteFile(benchmark::State& state) {
  const Packet& packet = BenchPacket(static_cast<size_t>(state.range(0)));
  const PacketForm form = state.range(1) == 0 ? PacketForm::kBinary : PacketForm::kXml;
  const size_t piece_bytes = static_cast<size_t>(state.range(2)) << 10;
  tambrel::SystemFileSystem fs;
  for (auto _ : state) {
    tambrel::Status status;
    if (piece_bytes == 0) {
      std::string bytes;
      status = tambrel::packet::EncodePacket(packet, form, &bytes);
      if (status.ok()) {
        status = tambrel::WriteWholeFile(fs, kOut, tambrel::FileSystem::CreateMode::kReplace,
                                         std::move(bytes));
      }
    } else {
      status = tambrel::packet::WritePacketFile(fs, kOut, tambrel::FileSystem::CreateMode::kReplace,
                                                packet, form, nullptr, nullptr, piece_bytes);
    }
    if (!status.ok()) {
      state.SkipWithError(status.message().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Register() {
  for (int64_t form : {0, 1}) {
    for (int64_t piece_kib : {0, 128, 256, 1024, 4096, 16384}) {
      benchmark::RegisterBenchmark(form == 0 ? "WriteBinary" : "WriteXml", BM_WriteFile)
          ->Args({1'000'000, form, piece_kib})
          ->ArgNames({"records", "xml", "piece_kib"})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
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
  tambrel::SystemFileSystem fs;
  (void)fs.DeleteFile(kOut);
  return 0;
}
