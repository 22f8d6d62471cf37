#include "packet/EncodedPieces.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/LargeBuffers.h"

namespace tambrel::packet {
namespace {

// A piece runs past `piece_bytes` by the last record written into it; this
// much room beyond keeps a usual record from making the buffer grow.
constexpr size_t kPieceSlack = size_t{64} << 10;
// Past this, a piece gets no room of its own reserved.
constexpr size_t kLargestPieceRoom = size_t{1} << 30;

}  // namespace

Status StringSink::Take(std::string& piece) {
  if (bytes_.empty()) {
    bytes_.swap(piece);
    piece.clear();
  } else {
    bytes_ += piece;
  }
  return Status::Ok();
}

PieceWriter::PieceWriter(PieceSink& sink, size_t piece_bytes, size_t whole_size_hint)
    : sink_(sink), piece_bytes_(std::max<size_t>(piece_bytes, 1)) {
  // Reserving costs nothing until the pages are written; a hint that cannot
  // be had leaves the buffer to grow as it goes.
  try {
    ReserveLarge(&buffer_, whole_size_hint);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

Status PieceWriter::HandOn() {
  handed_on_ = true;
  Status status = sink_.Take(buffer_);
  if (!status.ok()) return status;
  if (piece_bytes_ > kLargestPieceRoom) {
    // Pieces as large as the packet: the buffer grows as it must.
    buffer_.clear();
    return Status::Ok();
  }
  const size_t room = piece_bytes_ + kPieceSlack;
  if (buffer_.empty() && buffer_.capacity() < room) {
    // Taken with its room: the next piece needs its own.
    buffer_.reserve(room);
  } else if (buffer_.capacity() > 2 * room) {
    // Copied, and it still holds the room reserved for the whole packet:
    // a piece's room is enough from here on.
    std::string smaller;
    smaller.reserve(room);
    buffer_.swap(smaller);
  } else {
    buffer_.clear();
  }
  return Status::Ok();
}

}  // namespace tambrel::packet
