/*
 * Builds Tree files and loads templates for tests, taking the field definitions from the shipped
 * templates. Loading and saving go through `fs`, but the returned bytes are read straight from
 * disk by ReadBytes, so `path` must lead to the same file there.
 */
#include "support/TreeFiles.h"

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "packet/PacketCodec.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::testing {

std::string WriteTreeFile(FileSystem& fs, const std::string& path, int records) {
  std::string template_path;
  EXPECT_OK(cleaning::TemplatePath(fs, kTreeFormat, &template_path));
  packet::Packet packet;
  EXPECT_OK(packet::LoadPacketFile(fs, template_path, &packet));
  // The highest index filled below is 8, so a record needs at least nine fields.
  if (packet.fields.size() < 9) {
    ADD_FAILURE() << "the Tree template has " << packet.fields.size() << " fields";
    return {};
  }
  for (int i = 0; i < records; ++i) {
    packet::StoredRecord record;
    // Fields that are not set below keep a default Value. The heights run 1.5, 2.5, 3.5 for three
    // records.
    record.values.resize(packet.fields.size());
    record.values[0] = "Arvore " + std::to_string(i);
    record.values[1] = std::string("modelos/arvores/carvalho.md3");
    record.values[4] = 1.5 + i;
    record.values[8] = int64_t{i};
    packet::AppendInserted(packet, std::move(record));
  }
  EXPECT_OK(packet::SavePacketFile(fs, path, packet));
  return ReadBytes(path);
}

packet::Packet ShippedTemplate(FileSystem& fs, int format) {
  std::string path;
  EXPECT_OK(cleaning::TemplatePath(fs, format, &path));
  packet::Packet packet;
  EXPECT_OK(packet::LoadPacketFile(fs, path, &packet));
  return packet;
}

}  // namespace tambrel::testing
