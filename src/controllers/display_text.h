// The texts controllers build for their displays on every refresh pass: short copies,
// too often for snprintf and its locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xpov {

// prefix, then text up to its NUL or its first `take` characters, into out (size bytes):
// cut to fit and always NUL-terminated, as snprintf(out, size, "%s%.*s", prefix, take,
// text) writes it. Nothing for a size of 0.
inline void JoinText(char* out, size_t size, const char* prefix, const char* text,
                     size_t take = SIZE_MAX) {
  if (size == 0) return;
  size_t n = 0;
  // By its length: GCC 10 misreads a NUL-ended walk over a literal prefix as overrunning it.
  for (const size_t p = strlen(prefix); n < p && n + 1 < size; ++n) out[n] = prefix[n];
  for (; take > 0 && *text != '\0' && n + 1 < size; --take) out[n++] = *text++;
  out[n] = '\0';
}

// JoinText over what out shows already (a NUL-terminated text): true when that differs
// from what it holds now, as strcmp would find. One pass instead of a join, a compare and
// a copy.
inline bool JoinTextChanged(char* out, size_t size, const char* prefix, const char* text,
                            size_t take = SIZE_MAX) {
  if (size == 0) return false;
  unsigned differs = 0;
  size_t n = 0;
  for (const size_t p = strlen(prefix); n < p && n + 1 < size; ++n) {
    differs |= static_cast<unsigned>(out[n] ^ prefix[n]);
    out[n] = prefix[n];
  }
  for (; take > 0 && *text != '\0' && n + 1 < size; --take, ++text, ++n) {
    differs |= static_cast<unsigned>(out[n] ^ *text);
    out[n] = *text;
  }
  differs |= static_cast<unsigned char>(out[n]);
  out[n] = '\0';
  return differs != 0;
}

}  // namespace xpov
