// Unicode character properties and UTF-8/UTF-16 conversion.
//
// Every text that reaches a caller is valid UTF-8; bytes of unknown quality
// become text through the lossy decoders here, which replace each maximal
// invalid subsequence by U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace karvel {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';
inline constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

// The Unicode general categories. Unassigned code points, and values that are
// not code points at all, are Cn.
enum class GeneralCategory : std::uint8_t {
    Cn, Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf, Po,
    Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co,
};

GeneralCategory unicode_general_category(char32_t c) noexcept;

// The Grapheme_Extend property (combining marks, ZWNJ, variation selectors...).
bool is_grapheme_extend(char32_t c) noexcept;

// Simple (one-to-one) case mappings; a character without one maps to itself.
// U+00DF has no simple uppercase and stays as it is.
char32_t simple_uppercase(char32_t c) noexcept;
char32_t simple_lowercase(char32_t c) noexcept;

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF is
// written as U+FFFD.
void append_utf8(std::string& out, char32_t c);

// One step of UTF-8 decoding over non-empty input: the code point at the
// front and the number of bytes it took (at least 1). An invalid sequence
// gives U+FFFD, `valid` false and the length of its maximal subpart, so
// decoding resynchronises at the next byte that could start a character.
struct Utf8Step {
    char32_t code_point;
    std::size_t length;
    bool valid;
};
Utf8Step decode_utf8(std::string_view bytes) noexcept;

bool is_valid_utf8(std::string_view bytes) noexcept;

// The text of `bytes`, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
void append_utf8_lossy(std::string& out, std::string_view bytes);

enum class ByteOrder { BigEndian, LittleEndian };

// Appends the text of UTF-16 code units stored as byte pairs in `order`.
// An odd trailing byte counts as the unit FFFD; every unpaired surrogate
// becomes U+FFFD.
void append_utf16_lossy(std::string& out, std::string_view bytes, ByteOrder order);

}  // namespace karvel
