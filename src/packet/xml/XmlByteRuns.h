#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tambrel::packet::xml {

// Where the run of plain ASCII that starts at byte `from` of `text` ends:
// the first byte at or after `from` that is below 0x20, above 0x7F or one of
// the four `stops`, or text.size(). The reader and the writer skip the
// bytes of values that need no work this way, sixteen at a time where the
// processor has SSE2.
inline size_t PlainAsciiRunEnd(std::string_view text, size_t from, char stop1, char stop2,
                               char stop3, char stop4) {
  size_t pos = from;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i s1 = _mm_set1_epi8(stop1);
  const __m128i s2 = _mm_set1_epi8(stop2);
  const __m128i s3 = _mm_set1_epi8(stop3);
  const __m128i s4 = _mm_set1_epi8(stop4);
  while (pos + 16 <= text.size()) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    // Signed, the bytes above 0x7F are below 0x20 too.
    const __m128i stops = _mm_or_si128(
        _mm_cmplt_epi8(bytes, space),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, s1), _mm_cmpeq_epi8(bytes, s2)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, s3), _mm_cmpeq_epi8(bytes, s4))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(mask));
    pos += 16;
  }
#endif
  while (pos < text.size()) {
    const char c = text[pos];
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7F || c == stop1 || c == stop2 || c == stop3 || c == stop4) break;
    ++pos;
  }
  return pos;
}

}  // namespace tambrel::packet::xml
