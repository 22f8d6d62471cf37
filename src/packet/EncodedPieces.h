#pragma once

#include <cstddef>
#include <string>

#include "base/Status.h"

namespace tambrel::packet {

// How the encoders hand out what they write: in pieces of about this many
// bytes, each handed on between two records, so that a large packet never
// sits in memory whole on its way to a file. A piece this small is still in
// the processor's cache when the system copies it to the file: larger ones
// wrote XML slower and binary no faster (bench/packet-write-bench.cpp).
inline constexpr size_t kEncodedPieceBytes = size_t{256} << 10;

// Where an encoder hands the bytes of a packet, in order, a piece at a time.
class PieceSink {
 public:
  virtual ~PieceSink() = default;

  // Takes the next piece, which is never empty: the string itself (leaving
  // `piece` empty, its room included) or a copy (leaving `piece` as it was).
  // A failure stops the encoder, which returns it as it came.
  virtual Status Take(std::string& piece) = 0;
};

// Gathers every piece into one string. The first piece is taken whole, with
// the room the encoder reserved for the entire packet, so the later ones are
// appended without moving what came before.
class StringSink final : public PieceSink {
 public:
  Status Take(std::string& piece) override;

  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// The buffer an encoder writes into and hands on to a sink. What is written
// stays in the buffer, where the encoder may still change it (a length
// prefix, a record offset), until a call of AtBoundary or Finish says that
// nothing written so far changes again.
class PieceWriter {
 public:
  // `piece_bytes` (at least 1) is the size past which AtBoundary hands the
  // buffer on; `whole_size_hint` is the size the whole packet likely comes
  // to, reserved (where it can be) for the first piece so that a sink that
  // keeps it gathers the rest without moving it.
  PieceWriter(PieceSink& sink, size_t piece_bytes, size_t whole_size_hint);

  std::string& bytes() { return buffer_; }

  // Hands the buffer on when it holds at least a piece; otherwise keeps it.
  Status AtBoundary() {
    return buffer_.size() < piece_bytes_ ? Status::Ok() : HandOn();
  }
  // Hands on what the buffer holds (nothing when it is empty).
  Status Finish() { return buffer_.empty() ? Status::Ok() : HandOn(); }
  // Drops what the buffer holds, to start again; only before anything was
  // handed on.
  void Restart() { buffer_.clear(); }
  // True once a piece was handed on.
  bool handed_on() const { return handed_on_; }

 private:
  Status HandOn();

  PieceSink& sink_;
  size_t piece_bytes_;
  std::string buffer_;
  bool handed_on_ = false;
};

}  // namespace tambrel::packet
