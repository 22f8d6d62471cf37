/*
 * Checks the layer that picks between the binary and the XML codec: by content when decoding, by
 * the caller's choice when encoding, and by extension for a file name. Failed decodes and loads
 * must give a reason and leave the packet they were handed empty. The stop request is state shared
 * beyond a single call, so the test that raises it must also clear it.
 */
#include "packet/PacketCodec.h"

#include <gtest/gtest.h>

#include "base/StopRequest.h"
#include "platform/SystemFileSystem.h"
#include "support/PacketFixtures.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// A stop request ends the record loops of both readers and both writers, so
// that a large packet never keeps an interrupted program waiting.
TEST(PacketCodecTest, APendingStopRequestEndsEveryRecordLoop) {
  Packet packet;
  ASSERT_DECODED(DecodePacket(
      testing::XmlPacket("<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/>",
                         "<ROW Nome=\"Ana\"/><ROW Nome=\"Bia\"/>"),
      &packet));
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    SCOPED_TRACE(form == PacketForm::kBinary ? "binary" : "XML");
    std::string bytes;
    // Encoded before the stop is requested, so the interrupted decode below gets a complete packet
    // and has no other reason to fail.
    ASSERT_OK(EncodePacket(packet, form, &bytes));

    RequestStop(2);
    std::string written;
    const Status encoded = EncodePacket(packet, form, &written);
    Packet read;
    const DecodeResult decoded = DecodePacket(bytes, &read);
    // Cleared before the results are checked: the decode at the end of the loop body needs the
    // request gone, and so do tests that run later in the same process.
    ClearStopRequest();

    EXPECT_EQ(encoded.message(), kStoppedOnRequest);
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.reason, kStoppedOnRequest);
    EXPECT_TRUE(read.records.empty());
    EXPECT_DECODED(DecodePacket(bytes, &read));
    EXPECT_EQ(read.records.size(), 2u);
  }
}

// The four bytes 96 19 E0 BD suffice for the binary form, three do not. XML may start after a byte
// order mark and white space, but the tag name is case-sensitive. The explicit lengths keep a 00
// byte in the string, where a plain C string would end.
TEST(PacketCodecTest, DetectFormByContent) {
  struct Case {
    std::string bytes;
    std::optional<PacketForm> form;
  } cases[] = {
      {std::string("\x96\x19\xE0\xBD", 4), PacketForm::kBinary},
      {std::string("\x96\x19\xE0\xBD\x01\x00", 6), PacketForm::kBinary},
      {"<?xml version=\"1.0\"?><DATAPACKET/>", PacketForm::kXml},
      {"<DATAPACKET Version=\"2.0\"/>", PacketForm::kXml},
      {"\xEF\xBB\xBF  \r\n\t<?xml", PacketForm::kXml},
      {"", std::nullopt},
      {std::string("\x96\x19\xE0", 3), std::nullopt},
      {"<datapacket/>", std::nullopt},
      {"<ROOT/>", std::nullopt},
      {"PK\x03\x04", std::nullopt},
      {"x<?xml", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectForm(c.bytes), c.form) << c.bytes;
}

// The extension is matched in either letter case, and a dot in a folder name does not count:
// /jogo.xml/lang is binary. Names without a matching extension, even the empty one, fall back to
// binary.
TEST(PacketCodecTest, FormForFileNameLooksAtTheLastExtensionOnly) {
  struct Case {
    const char* name;
    PacketForm form;
  } cases[] = {
      {"lang.xml", PacketForm::kXml},
      {"/jogo/LANG.XML", PacketForm::kXml},
      {"dados.XmL", PacketForm::kXml},
      {"mapa.kxm", PacketForm::kBinary},
      {"lang.xml.bkp", PacketForm::kBinary},
      {"lang", PacketForm::kBinary},
      {"/jogo.xml/lang", PacketForm::kBinary},
      {".xml", PacketForm::kXml},
      {"lang.xmlx", PacketForm::kBinary},
      {"lang.", PacketForm::kBinary},
      {"", PacketForm::kBinary},
  };
  for (const Case& c : cases) EXPECT_EQ(FormForFileName(c.name), c.form) << c.name;
}

TEST(PacketCodecTest, DecodeRefusesWhatIsNoPacket) {
  Packet packet;
  // A leftover field, to show that a failed decode empties the packet instead of leaving its old
  // content.
  packet.fields.emplace_back();
  DecodeResult result = DecodePacket("", &packet);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(packet.fields.empty());
  result = DecodePacket("hello", &packet);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.Describe(), "not a data packet at byte 0");
}

TEST(PacketCodecTest, LoadFailuresSayWhyAndLeaveNothing) {
  SystemFileSystem fs;
  TempFolder dir;
  Packet packet;
  packet.fields.emplace_back();

  Status status = LoadPacketFile(fs, dir.Join("missing.cds"), &packet);
  EXPECT_TRUE(status.IsNotFound());
  EXPECT_TRUE(packet.fields.empty());

  WriteBytes(dir.Join("empty.cds"), "");
  // The file exists, so this is bad content, which callers can tell from a missing file by the
  // status code.
  status = LoadPacketFile(fs, dir.Join("empty.cds"), &packet);
  EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);

  WriteBytes(dir.Join("text.cds"), "just some text");
  status = LoadPacketFile(fs, dir.Join("text.cds"), &packet);
  EXPECT_EQ(status.message(), dir.Join("text.cds") + ": not a data packet at byte 0");
}

}  // namespace
}  // namespace tambrel::packet
