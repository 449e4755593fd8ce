// Searches over raw input bytes: end-of-line bytes and fixed keywords, sixteen
// bytes at a time where the processor allows it. Positions are byte offsets;
// every function returns the length of the input when it finds nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define KARVEL_BYTE_SEARCH_AVX2 1
#endif

namespace karvel::byte_search {

#if defined(KARVEL_BYTE_SEARCH_AVX2)
inline bool has_avx2() noexcept { return __builtin_cpu_supports("avx2"); }

// Thirty-two bytes at a time; stops at the first block with a hit, or where
// fewer than 32 bytes remain, and returns that position.
__attribute__((target("avx2"))) inline std::size_t find_eol_avx2(const unsigned char* data,
                                                                  std::size_t i, std::size_t size) noexcept {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    for (; i + 32 <= size; i += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(block, cr), _mm256_cmpeq_epi8(block, lf))));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    return i;
}

__attribute__((target("avx2"))) inline std::size_t find_keyword_avx2(
    const unsigned char* data, std::size_t i, std::size_t end, std::string_view keyword) noexcept {
    const std::size_t k = keyword.size();
    const __m256i first = _mm256_set1_epi8(keyword.front());
    const __m256i last = _mm256_set1_epi8(keyword.back());
    for (; i + 32 <= end; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + k - 1));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(data + at + 1, keyword.data() + 1, k - 2) == 0) return at;
            mask &= mask - 1;
        }
    }
    return i;
}
#endif

// The first CR or LF at or after `from`.
inline std::size_t find_eol(std::string_view bytes, std::size_t from) noexcept {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = from;
#if defined(KARVEL_BYTE_SEARCH_AVX2)
    if (size - i >= 64 && has_avx2()) {
        i = find_eol_avx2(data, i, size);
        if (i + 32 <= size) return i;
    }
#endif
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int mask = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == '\r' || data[i] == '\n') return i;
    }
    return size;
}

// The first occurrence of `keyword` (at least two bytes) starting at or after
// `from`. Candidates are found by their first and last bytes together.
inline std::size_t find_keyword(std::string_view bytes, std::size_t from,
                                std::string_view keyword) noexcept {
    const std::size_t size = bytes.size();
    const std::size_t k = keyword.size();
    if (k < 2 || from > size || size - from < k) return size;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto first = static_cast<unsigned char>(keyword.front());
    const auto last = static_cast<unsigned char>(keyword.back());
    const std::size_t end = size - k + 1;  // candidates lie below this
    std::size_t i = from;
#if defined(KARVEL_BYTE_SEARCH_AVX2)
    if (end - i >= 64 && has_avx2()) {
        i = find_keyword_avx2(data, i, end, keyword);
        if (i + 32 <= end) return i;
    }
#endif
#if defined(__SSE2__)
    const __m128i first_v = _mm_set1_epi8(static_cast<char>(first));
    const __m128i last_v = _mm_set1_epi8(static_cast<char>(last));
    for (; i + 16 <= end; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + k - 1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, first_v), _mm_cmpeq_epi8(b, last_v))));
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(data + at + 1, keyword.data() + 1, k - 2) == 0) return at;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < end; ++i) {
        if (data[i] == first && data[i + k - 1] == last &&
            std::memcmp(data + i + 1, keyword.data() + 1, k - 2) == 0) {
            return i;
        }
    }
    return size;
}

// The last occurrence of `keyword` that lies entirely before `end`; the
// length of the input when there is none.
inline std::size_t rfind_keyword(std::string_view bytes, std::size_t end,
                                 std::string_view keyword) noexcept {
    const std::size_t k = keyword.size();
    if (end > bytes.size()) end = bytes.size();
    if (k == 0 || end < k) return bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto first = static_cast<unsigned char>(keyword.front());
    std::size_t limit = end - k + 1;  // candidates lie below this
    while (limit > 0) {
        const void* hit = memrchr(data, first, limit);
        if (hit == nullptr) break;
        const auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
        if (std::memcmp(data + at, keyword.data(), k) == 0) return at;
        limit = at;
    }
    return bytes.size();
}

}  // namespace karvel::byte_search
