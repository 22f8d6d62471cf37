// The record transfer of a clean, on the generated packet (PacketGenerator.h)
// of 10 mixed fields:
//   TextCopy: only the loop that reads every value of one dataset as text and
//     writes it into a new record of another (both already open);
//   Transfer: the whole transfer, with the loading of both files and the
//     writing of the refilled one.
// Files go to a scratch folder under the system's temporary folder.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "PacketGenerator.h"
#include "cleaning/CleanPorts.h"
#include "cleaning/RecordTransfer.h"
#include "dataset/ClientDataSet.h"
#include "packet/PacketCodec.h"
#include "platform/PosixFileSystem.h"

namespace {

using tambrel::PosixFileSystem;
using tambrel::dataset::FormatSettings;
using tambrel::packet::Packet;
using tambrel::dataset::TClientDataSet;
using tambrel::dataset::TextForms;

class FixedName final : public tambrel::cleaning::DialogFileName {
 public:
  std::string FileName() const override { return name; }
  void SetFileName(const std::string& file_name) override { name = file_name; }
  std::string name;
};

// A scratch folder holding, for one record count, the backup (the generated
// packet) and the template (the same fields, no records).
struct Files {
  size_t records = 0;
  std::string folder;
  std::string file;      // where the template copy goes
  std::string backup;    // file + ".bkp"
  std::string template_file;
};

void Die(const std::string& why) {
  std::cerr << "transfer-bench: " << why << '\n';
  std::exit(1);
}

const Files& FilesFor(size_t records) {
  static Files files;
  if (files.records == records) return files;
  PosixFileSystem fs;
  if (files.folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "transfer-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) Die("cannot make a scratch folder");
    files.folder = pattern;
  }
  files.records = records;
  files.file = files.folder + "/dados.kxd";
  files.backup = files.file + ".bkp";
  files.template_file = files.folder + "/modelo.kxd";
  Packet packet = tambrel::bench::MakeBenchPacket(records);
  if (!tambrel::packet::SavePacketFile(fs, files.backup, packet).ok()) Die("cannot write");
  packet.records.clear();
  if (!tambrel::packet::SavePacketFile(fs, files.template_file, packet).ok()) Die("cannot write");
  return files;
}

void BM_TextCopy(benchmark::State& state) {
  const Files& files = FilesFor(static_cast<size_t>(state.range(0)));
  PosixFileSystem fs;
  const TextForms forms{FormatSettings()};
  TClientDataSet reading(fs, forms, "CDSLeitura");
  TClientDataSet writing(fs, forms, "CDSGravacao");
  std::string text;
  for (auto _ : state) {
    state.PauseTiming();
    if (!fs.CopyFile(files.template_file, files.file).ok()) Die("cannot copy");
    reading.SetFileName(files.backup);
    writing.SetFileName(files.file);
    reading.Open();
    writing.Open();
    reading.First();
    state.ResumeTiming();

    const int count = reading.RecordCount();
    for (int r = 0; r < count; ++r) {
      writing.Insert();
      const int fields = reading.FieldCount();
      for (int i = 0; i < fields; ++i) {
        reading.Fields(i).GetText(&text);
        writing.Fields(i).SetAsString(text);
      }
      writing.Post();
      reading.Next();
    }

    state.PauseTiming();
    reading.Discard();
    writing.Discard();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["values"] = static_cast<double>(state.range(0) * 10);
}

void BM_Transfer(benchmark::State& state) {
  const Files& files = FilesFor(static_cast<size_t>(state.range(0)));
  PosixFileSystem fs;
  const TextForms forms{FormatSettings()};
  TClientDataSet reading(fs, forms, "CDSLeitura");
  TClientDataSet writing(fs, forms, "CDSGravacao");
  FixedName dialog;
  dialog.name = files.file;
  for (auto _ : state) {
    state.PauseTiming();
    if (!fs.CopyFile(files.template_file, files.file).ok()) Die("cannot copy");
    state.ResumeTiming();
    tambrel::cleaning::TransferRecords(dialog, reading, writing);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_TextCopy)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Transfer)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!FilesFor(0).folder.empty()) std::filesystem::remove_all(FilesFor(0).folder);
  return 0;
}
