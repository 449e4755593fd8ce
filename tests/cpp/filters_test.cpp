/*
 * Tests the PDF stream filter chain decoder. It covers filter-name lookup, each supported filter
 * alone and in chains, the PNG and TIFF predictors, decoding state carried across chunk
 * boundaries, failure kinds and messages, and the decoded-size limit at every stage. Inputs are
 * built at run time with zlib's compress2 and with hand-written LZW, PNG-predictor and ASCII85
 * encoders, so each expected output follows from plain text. Every call goes through decode, which
 * passes a chain, the encoded bytes and a size limit to decode_filter_chain and returns either the
 * decoded string or a DecodeError with a kind and a message.
 */
#include "karvel/platform/pdf/filters.hpp"

#include "pdf_fixtures.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace karvel::pdf {
namespace {

using namespace std::string_literals;

// 2^30 bytes, above every output produced here. Only tests that pass their own limit can therefore
// hit one.
constexpr std::size_t NO_LIMIT = std::size_t{1} << 30;

// Turns a lowercase hex listing into bytes by pairing digits in order and skipping every other
// character, so spaces may sit anywhere: '4 1' gives 0x41. Uppercase digits are skipped as well,
// and a lone final digit is dropped.
std::string hex(std::string_view text) {
    std::string bytes;
    int high = -1;
    for (const char c : text) {
        int value;
        if (c >= '0' && c <= '9') value = c - '0';
        else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        else continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<char>(high << 4 | value));
            high = -1;
        }
    }
    return bytes;
}

std::string deflate_bytes(std::string_view data, int level = Z_DEFAULT_COMPRESSION) {
    // compressBound gives the most space compress2 can need. The buffer is then trimmed to the
    // size actually written, and the result carries the zlib header and the Adler-32 trailer that
    // the Flate decoder reads. Level 0 stores the data without compressing it.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(data.data()),
                                 static_cast<uLong>(data.size()), level);
    EXPECT_EQ(status, Z_OK);
    out.resize(size);
    return out;
}

// An LZW encoder that switches code widths the way a decoder with the same /EarlyChange
// expects, optionally clearing the table whenever it fills.
std::string lzw_encode(std::string_view data, int early_change, bool clear_when_full) {
    std::string out;
    std::uint32_t bits = 0;
    int bit_count = 0;
    int width = 9;
    // Codes are packed most significant bit first. After each call only the bit_count bits not yet
    // written are kept, so at most 7 + 12 bits are ever held in the 32-bit buffer.
    auto put = [&](int code) {
        bits = (bits << width) | static_cast<std::uint32_t>(code);
        bit_count += width;
        while (bit_count >= 8) {
            bit_count -= 8;
            out.push_back(static_cast<char>(bits >> bit_count));
        }
        bits &= (1u << bit_count) - 1;
    };
    // Maps each known string to its code. 256 and 257 are the clear and end codes, so new entries
    // start at 258.
    std::map<std::string, int> table;
    int next = 258;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
        next = 258;
    };
    reset();
    // Starts with a clear code at 9 bits, matching a decoder that begins with only the single-byte
    // entries.
    put(256);
    std::string word;
    for (const char c : data) {
        std::string extended = word + c;
        if (table.count(extended) != 0) {
            word = std::move(extended);
            continue;
        }
        // The longest known string is written before its one-byte extension is added to the table,
        // which is the order the decoder uses to rebuild the same table.
        put(table[word]);
        if (next < 4096) {
            table[extended] = next++;
            // Widens when the next code would not fit. With /EarlyChange 1 the width becomes 10
            // once next reaches 512 (512 + 1 > 512), one code earlier than with 0, where next must
            // reach 513.
            if (width < 12 && next + early_change > (1 << width)) ++width;
        } else if (clear_when_full) {
            put(256);
            reset();
            width = 9;
        }
        word = std::string(1, c);
    }
    // Writes the last pending string, then the end code. The final partial byte is padded with
    // zero bits on the right.
    if (!word.empty()) put(table[word]);
    put(257);
    if (bit_count > 0) out.push_back(static_cast<char>(bits << (8 - bit_count)));
    return out;
}

// Text with enough repetition for LZW strings to grow and the table to fill.
std::string sample_text(std::size_t size) {
    std::string text;
    std::uint32_t state = 12345;
    while (text.size() < size) {
        // A fixed linear congruential generator, so the text is the same on every run. Drawing
        // from only seven letters keeps repeats frequent.
        state = state * 1103515245u + 12345u;
        text.push_back(static_cast<char>('a' + (state >> 16) % 7));
    }
    return text;
}

// The kind is looked up from the name, while the name itself is kept for error messages such as
// '/Fl data is corrupt'.
FilterStep step(std::string_view name, FilterParams params = {}) {
    return FilterStep{filter_kind(name), name, params};
}

// Predictor parameters: value 2 selects TIFF and values 10 to 15 select PNG in the rows below.
// colors × bits × columns is the row width in bits.
FilterParams predictor(long long value, long long colors, long long bits, long long columns) {
    FilterParams params;
    params.predictor = value;
    params.colors = colors;
    params.bits_per_component = bits;
    params.columns = columns;
    return params;
}

Result<std::string, DecodeError> decode(const std::vector<FilterStep>& chain,
                                        std::string_view data, std::size_t limit = NO_LIMIT) {
    return decode_filter_chain(chain, data, limit);
}

// Names match exactly and case-sensitively, and only the listed abbreviations count: 'flatedecode'
// and 'JPX' give Unknown.
TEST(FilterKindTest, FullNamesAndAbbreviations) {
    const std::vector<std::pair<std::string_view, FilterKind>> cases = {
        {"FlateDecode", FilterKind::Flate},     {"Fl", FilterKind::Flate},
        {"LZWDecode", FilterKind::Lzw},         {"LZW", FilterKind::Lzw},
        {"ASCII85Decode", FilterKind::Ascii85}, {"A85", FilterKind::Ascii85},
        {"ASCIIHexDecode", FilterKind::AsciiHex}, {"AHx", FilterKind::AsciiHex},
        {"RunLengthDecode", FilterKind::RunLength}, {"RL", FilterKind::RunLength},
        {"Crypt", FilterKind::Crypt},           {"DCTDecode", FilterKind::Dct},
        {"DCT", FilterKind::Dct},               {"JPXDecode", FilterKind::Jpx},
        {"JBIG2Decode", FilterKind::Jbig2},     {"CCITTFaxDecode", FilterKind::CcittFax},
        {"CCF", FilterKind::CcittFax},          {"flatedecode", FilterKind::Unknown},
        {"JPX", FilterKind::Unknown},           {"", FilterKind::Unknown},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(filter_kind(name), kind) << name;
    EXPECT_TRUE(is_image_filter(FilterKind::Jbig2));
    EXPECT_FALSE(is_image_filter(FilterKind::Crypt));
    EXPECT_FALSE(is_image_filter(FilterKind::Unknown));
}

struct DecodeCase {
    const char* label;
    std::vector<FilterStep> chain;
    std::string data;
    std::string expected;
};

std::vector<DecodeCase> decode_cases() {
    const std::string text = "The quick brown fox jumps over the lazy dog. 0123456789";
    const std::string zipped = deflate_bytes(text);
    const std::string stored = deflate_bytes(text, 0);  // 2 header + 5 block header bytes first
    const std::string long_text = sample_text(100000);
    std::string bad_check = zipped;
    // Flipping bits in the final byte damages the Adler-32 trailer, not the deflate data. The rows
    // below expect the text back both with this damaged trailer and with its four bytes removed.
    bad_check.back() = static_cast<char>(bad_check.back() ^ 0x55);
    // Uppercase hex with a space after every byte, for the hex-then-flate row.
    std::string hexed;
    for (const unsigned char c : zipped) {
        static const char DIGITS[] = "0123456789ABCDEF";
        hexed += DIGITS[c >> 4];
        hexed += DIGITS[c & 15];
        hexed += ' ';
    }
    // The cut stored row keeps 7 header bytes and 9 data bytes, giving the first 9 characters. In
    // the run-length rows, 0x02 copies the next 3 bytes, 0xfe repeats 'x' 257 - 254 = 3 times, and
    // 0x80 ends the data. 0x81 and 0x7f give the longest run and the longest literal, 128 bytes
    // each. For ASCIIHex, an odd final '4' reads as 0x40. An image filter stops the chain: earlier
    // filters run, and later ones, even unknown names, are not reached.
    return {
        {"no filter", {}, "raw bytes", "raw bytes"},
        {"flate", {step("FlateDecode")}, zipped, text},
        {"flate empty input", {step("Fl")}, "", ""},
        {"flate without check value", {step("Fl")}, zipped.substr(0, zipped.size() - 4), text},
        {"flate with wrong check value", {step("Fl")}, bad_check, text},
        {"flate cut inside the data", {step("Fl")}, stored.substr(0, 7 + 9), text.substr(0, 9)},
        {"flate with trailing garbage", {step("Fl")}, zipped + "\r\nendstream garbage", text},
        {"flate of a long text", {step("Fl")}, deflate_bytes(long_text), long_text},
        {"lzw example vector", {step("LZWDecode")}, hex("80 0b 60 50 22 0c 0c 85 01"),
         "-----A---B"},
        {"lzw early change 1, table full",
         {step("LZW")}, lzw_encode(long_text, 1, false), long_text},
        {"lzw early change 0, table full",
         {step("LZW", {.early_change = 0})}, lzw_encode(long_text, 0, false), long_text},
        {"lzw clearing the full table", {step("LZW")}, lzw_encode(long_text, 1, true), long_text},
        {"lzw without end code", {step("LZW")}, hex("80 0b 60 50 22 0c 0c 85"), "-----A---B"},
        {"ascii85", {step("ASCII85Decode")}, "87cURD_*#TDfTZ)+T~>", "Hello, world!"},
        {"ascii85 z, white space, no end marker",
         {step("A85")}, " z\n@:E^", std::string(4, '\0') + "abc"},
        {"ascii85 end marker stops", {step("A85")}, "@:E^~>@:E^", "abc"},
        {"ascii85 empty", {step("A85")}, "~>", ""},
        {"asciihex", {step("ASCIIHexDecode")}, "48 65\n6c6C\t6F\0\f\r>"s, "Hello"},
        {"asciihex odd final digit", {step("AHx")}, "4 1 4>", "A@"},
        {"asciihex no end marker", {step("AHx")}, "414", "A@"},
        {"asciihex end marker stops", {step("AHx")}, "41>zz", "A"},
        {"run length", {step("RunLengthDecode")}, std::string("\x02" "abc" "\xfe" "x" "\x80", 7),
         "abcxxx"},
        {"run length stops at end code", {step("RL")}, std::string("\x00" "a" "\x80" "\x00" "b", 5),
         "a"},
        {"run length longest runs", {step("RL")},
         std::string("\x81", 1) + "z" + std::string("\x7f", 1) + std::string(128, 'q'),
         std::string(128, 'z') + std::string(128, 'q')},
        {"run length cut inside a literal", {step("RL")}, std::string("\x04" "ab", 3), "ab"},
        {"crypt passes data through", {step("Crypt"), step("AHx")}, "41>", "A"},
        {"hex then flate", {step("AHx"), step("Fl")}, hexed + ">", text},
        {"ascii85 then flate", {step("A85"), step("Fl")}, "GaqD0!!$I.@K~>", "a"},
        {"flate twice", {step("Fl"), step("Fl")}, deflate_bytes(zipped), text},
        {"stops before an image filter", {step("Fl"), step("JPXDecode")}, zipped, text},
        {"image filter first yields the stored data", {step("DCTDecode"), step("Fl")}, "jpeg", "jpeg"},
        {"unknown filter after an image filter is not reached",
         {step("CCF"), step("Bogus")}, "fax", "fax"},
    };
}

// Stops at the first failing row and prints its label with the decoder's message.
TEST(DecodeFilterChainTest, DecodesEachFilterAndChain) {
    for (const DecodeCase& test : decode_cases()) {
        const auto result = decode(test.chain, test.data);
        ASSERT_TRUE(result.has_value()) << test.label << ": " << result.error().message;
        EXPECT_EQ(*result, test.expected) << test.label;
    }
}

// encoded and decoded are lowercase hex listings read through hex.
struct PredictorCase {
    const char* label;
    FilterParams params;
    const char* encoded;
    const char* decoded;
};

TEST(DecodeFilterChainTest, Predictors) {
    const std::vector<PredictorCase> cases = {
        {"png rows of every type, rgb 8 bit", predictor(12, 3, 8, 2),
         "00 0a c8 1e fa 05 3c 01 0f 19 ff 1e 1e 01 02 55 41 51 19 05 32 03 cf d5 db d7 dc e2 "
         "04 08 b2 04 0c 0a 08 04 77 4c f8 83 21 4e",
         "0a c8 1e fa 05 3c 0f 19 ff 2d 37 00 64 5a 50 46 3c 32 01 02 03 fa fb fc 09 b4 07 06 "
         "05 04 80 00 ff 03 21 4d"},
        {"png 16 bit gray", predictor(15, 1, 16, 2),
         "01 12 34 ed ca 04 ee cd 81 02 03 ab cd 6c 9c", "12 34 ff fe 00 01 80 00 ab cd 01 02"},
        {"png 1 bit", predictor(10, 1, 1, 10), "02 b3 c0 04 a2 eb", "b3 c0 55 40"},
        {"png final row cut short", predictor(11, 1, 8, 4), "01 01 01 01 01 01 05", "01 02 03 04 05"},
        {"tiff rgb 8 bit", predictor(2, 3, 8, 3),
         "0a 14 1e 05 05 05 eb ec 05 01 02 03 03 03 03 03 03 03",
         "0a 14 1e 0f 19 23 fa 05 28 01 02 03 04 05 06 07 08 09"},
        {"tiff 16 bit, two colours", predictor(2, 2, 16, 2), "12 34 00 10 ed cd ff ef",
         "12 34 00 10 00 01 ff ff"},
        {"tiff 4 bit with row padding", predictor(2, 1, 4, 3), "37 b5 f1 19", "3a 55 f0 19"},
        {"tiff 2 bit, three colours", predictor(2, 3, 2, 2), "d9 0b", "d8 6b"},
        {"tiff 1 bit", predictor(2, 1, 1, 10), "ea 05 08 40", "b3 c5 0f 80"},
    };
    // Each row is checked behind both Flate and LZW, so the predictor is tested after either
    // decompressor.
    for (const PredictorCase& test : cases) {
        const std::string expected = hex(test.decoded);
        const std::string zipped = deflate_bytes(hex(test.encoded));
        const auto flate = decode({step("FlateDecode", test.params)}, zipped);
        ASSERT_TRUE(flate.has_value()) << test.label << ": " << flate.error().message;
        EXPECT_EQ(*flate, expected) << test.label;
        // The step sets no early change and the data is encoded with /EarlyChange 1, so this also
        // relies on the step's default behaving as 1.
        const auto lzw = decode({step("LZWDecode", test.params)}, lzw_encode(hex(test.encoded), 1, false));
        ASSERT_TRUE(lzw.has_value()) << test.label << ": " << lzw.error().message;
        EXPECT_EQ(*lzw, expected) << test.label;
    }
}

// The PNG filters of every row type, the inverse of what the decoder does.
std::string png_encode(const std::string& image, std::size_t row_bytes, std::size_t pixel_bytes) {
    std::string out;
    for (std::size_t start = 0, row = 0; start < image.size(); start += row_bytes, ++row) {
        // Row types cycle from 0 to 4 with the row index, so five consecutive rows cover None,
        // Sub, Up, Average and Paeth. Neighbours outside the image count as zero.
        const int type = static_cast<int>(row % 5);
        out += static_cast<char>(type);
        for (std::size_t i = 0; i < row_bytes; ++i) {
            auto at = [&](std::size_t r, std::size_t column) -> int {
                return static_cast<unsigned char>(image[r + column]);
            };
            const int left = i >= pixel_bytes ? at(start, i - pixel_bytes) : 0;
            const int up = row > 0 ? at(start - row_bytes, i) : 0;
            const int upper_left = row > 0 && i >= pixel_bytes ? at(start - row_bytes, i - pixel_bytes) : 0;
            int predicted = 0;
            if (type == 1) predicted = left;
            if (type == 2) predicted = up;
            if (type == 3) predicted = (left + up) / 2;
            if (type == 4) {
                const int estimate = left + up - upper_left;
                const int a = std::abs(estimate - left), b = std::abs(estimate - up),
                          c = std::abs(estimate - upper_left);
                // Paeth picks the neighbour nearest to the estimate left + up - upper_left,
                // preferring left and then up on ties.
                predicted = a <= b && a <= c ? left : b <= c ? up : upper_left;
            }
            // The char conversion stores the difference modulo 256, matching a decoder that adds
            // it back modulo 256.
            out += static_cast<char>(at(start, i) - predicted);
        }
    }
    return out;
}

TEST(DecodeFilterChainTest, PredictorRowsAcrossManyChunks) {
    // Rows of every type, each far longer than the chunks the Flate stage passes on.
    const std::size_t columns = 40000;
    std::string image;
    std::uint32_t state = 99;
    // 3 bytes per pixel × 40000 columns = 120000 bytes per row. Ten rows give two full cycles of
    // the five row types.
    while (image.size() < 10 * 3 * columns) {
        state = state * 1103515245u + 12345u;
        image += static_cast<char>(state >> 16);
    }
    // 14 is a PNG predictor value. Each row's own type byte decides its filter, so rows of types 0
    // to 4 all decode under it.
    const auto result = decode({step("Fl", predictor(14, 3, 8, static_cast<long long>(columns)))},
                               deflate_bytes(png_encode(image, 3 * columns, 3)));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // EXPECT_TRUE on == avoids printing megabyte-sized strings when the test fails.
    EXPECT_TRUE(*result == image);
}

// ASCII85 with 'z' for zero groups.
std::string ascii85_encode(std::string_view data) {
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += 4) {
        // Each group of four bytes becomes five base-85 digits starting at '!'. A final group of
        // count bytes is zero-padded and keeps only count + 1 digits, so 'abc' gives four digits.
        // An all-zero full group is written as 'z'.
        const std::size_t count = std::min<std::size_t>(4, data.size() - at);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = value << 8 | (i < count ? static_cast<unsigned char>(data[at + i]) : 0u);
        }
        if (value == 0 && count == 4) {
            out += 'z';
            continue;
        }
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(digits, count + 1);
        // Adds a newline after every fifteenth group, where at is a multiple of 60, so the decoder
        // must skip line breaks. Groups written as 'z' never add one.
        if (at % 60 == 0) out += '\n';
    }
    return out + "~>";
}

TEST(DecodeFilterChainTest, StateCarriedAcrossChunks) {
    // Behind a Flate stage, each decoder receives its input in chunks that cut groups, pairs,
    // codes and runs at arbitrary places.
    std::string data = sample_text(150000);
    // Twelve zero bytes at every multiple of 1000. Since 1000 is a multiple of four, ASCII85
    // writes three aligned 'z' groups at each of these places.
    for (std::size_t i = 0; i < data.size(); i += 1000) data.replace(i, 12, std::string(12, '\0'));
    // Begins with a space and uses lowercase digits with no separators.
    std::string hexed = " ";
    for (const unsigned char c : data) {
        hexed += "0123456789abcdef"[c >> 4];
        hexed += "0123456789abcdef"[c & 15];
    }
    std::string run_length;
    // Each 100-byte piece becomes a literal run (length byte 99 means 100 bytes), followed by the
    // byte 180, which repeats 'r' 257 - 180 = 77 times. 150000 splits into exactly 1500 such
    // pieces.
    for (std::size_t at = 0; at < data.size(); at += 100) {
        run_length += static_cast<char>(99);
        run_length += data.substr(at, 100);
        run_length += static_cast<char>(257 - 77);
        run_length += 'r';
    }
    std::string expected_run_length;
    for (std::size_t at = 0; at < data.size(); at += 100) {
        expected_run_length += data.substr(at, 100) + std::string(77, 'r');
    }
    const std::vector<std::tuple<const char*, const char*, std::string, std::string>> cases = {
        {"ascii85", "A85", ascii85_encode(data), data},
        {"asciihex", "AHx", hexed, data},
        {"lzw", "LZW", lzw_encode(data, 1, true), data},
        {"run length", "RL", run_length, expected_run_length},
    };
    for (const auto& [label, name, encoded, expected] : cases) {
        // Each encoding is deflated first, so the second decoder receives it in whatever pieces
        // the Flate stage passes on.
        const auto result = decode({step("Fl"), step(name)}, deflate_bytes(encoded));
        ASSERT_TRUE(result.has_value()) << label << ": " << result.error().message;
        EXPECT_TRUE(*result == expected) << label;
    }
}

// message_part only has to appear somewhere in the error message.
struct ErrorCase {
    const char* label;
    std::vector<FilterStep> chain;
    std::string data;
    DecodeErrorKind kind;
    const char* message_part;
};

TEST(DecodeFilterChainTest, Failures) {
    std::string broken_block = deflate_bytes(sample_text(1000));
    broken_block[2] = static_cast<char>(0xff);  // reserved block type
    // The input to the overflow rows is empty, so the parameters alone must cause the error. 32
    // colours at 16 bits over 2^31 columns is 2^40 bits per row, and 4 colours at 8 bits over 2^62
    // columns is 2^67 bits, beyond 64 bits.
    const std::vector<ErrorCase> cases = {
        {"unknown filter", {step("Fl"), step("SnappyDecode")}, "x",
         DecodeErrorKind::UnsupportedFilter, "/SnappyDecode"},
        {"flate of plain text", {step("Fl")}, "not zlib data", DecodeErrorKind::CorruptData,
         "/Fl data is corrupt"},
        {"flate bad block", {step("FlateDecode")}, broken_block, DecodeErrorKind::CorruptData,
         "/FlateDecode data is corrupt"},
        {"lzw code beyond the table", {step("LZW")}, hex("80 10 65 80"), DecodeErrorKind::CorruptData,
         "not in the table"},
        {"lzw unsupported early change", {step("LZW", {.early_change = 2})}, "",
         DecodeErrorKind::UnsupportedFilter, "/EarlyChange 2"},
        {"ascii85 invalid byte", {step("A85")}, "87c{", DecodeErrorKind::CorruptData, "0x7B"},
        {"ascii85 z inside a group", {step("A85")}, "87z", DecodeErrorKind::CorruptData, "'z'"},
        {"ascii85 group over 32 bits", {step("A85")}, "uuuuu", DecodeErrorKind::CorruptData,
         "32 bits"},
        {"ascii85 single final digit", {step("A85")}, "87cUR8~>", DecodeErrorKind::CorruptData,
         "single digit"},
        {"asciihex invalid digit", {step("AHx")}, "4G", DecodeErrorKind::CorruptData, "0x47"},
        {"png row type", {step("Fl", predictor(10, 1, 8, 1))}, deflate_bytes(hex("05 01")),
         DecodeErrorKind::CorruptData, "PNG row filter type 5"},
        {"predictor 3", {step("Fl", predictor(3, 1, 8, 1))}, "", DecodeErrorKind::UnsupportedFilter,
         "/Predictor 3"},
        {"colors 0", {step("Fl", predictor(2, 0, 8, 1))}, "", DecodeErrorKind::UnsupportedFilter,
         "/Colors 0"},
        {"bits per component 3", {step("LZW", predictor(12, 1, 3, 1))}, "",
         DecodeErrorKind::UnsupportedFilter, "/BitsPerComponent 3"},
        {"columns 0", {step("Fl", predictor(12, 1, 8, 0))}, "", DecodeErrorKind::UnsupportedFilter,
         "/Columns 0"},
        {"row too long", {step("Fl", predictor(12, 32, 16, 1LL << 31))}, "",
         DecodeErrorKind::UnsupportedFilter, "/Columns"},
        {"columns overflowing", {step("Fl", predictor(2, 4, 8, 1LL << 62))}, "",
         DecodeErrorKind::UnsupportedFilter, "/Columns"},
        // Every stage holds a buffer and calls the next: a long chain costs memory and stack.
        {"chain of a thousand filters", std::vector<FilterStep>(1000, step("AHx")), "",
         DecodeErrorKind::UnsupportedFilter, "1000 filters"},
    };
    // Each row must fail with its expected kind, and the message must contain the row's fragment.
    for (const ErrorCase& test : cases) {
        const auto result = decode(test.chain, test.data);
        ASSERT_FALSE(result.has_value()) << test.label;
        EXPECT_EQ(result.error().kind, test.kind) << test.label << ": " << result.error().message;
        EXPECT_NE(result.error().message.find(test.message_part), std::string::npos)
            << test.label << ": " << result.error().message;
    }
}

TEST(DecodeFilterChainTest, LimitExactlyReachedAndOneByteOver) {
    // Runs of letters, longer than one working buffer, so that every encoding below is shorter
    // than its output and the limit is met while decoding.
    std::string output;
    std::string run_length;
    std::uint32_t state = 7;
    // Each run is 2 to 101 copies of one letter, written for RunLength as the byte 257 - length
    // (156 to 255) followed by the letter. 0x80 never occurs, so the data has no end code.
    while (output.size() < 70000) {
        state = state * 1103515245u + 12345u;
        const std::size_t length = 2 + (state >> 16) % 100;
        const char letter = static_cast<char>('a' + (state >> 8) % 26);
        output.append(length, letter);
        run_length += static_cast<char>(257 - length);
        run_length += letter;
    }
    std::string differences = output;  // a TIFF predictor's input for rows of 7 bytes
    for (std::size_t i = 0; i < output.size(); ++i) {
        // Rows are 7 bytes long. The first byte of each row is kept, and every other byte becomes
        // its difference from the byte before. Predictor 2 with one 8-bit colour and 7 columns
        // undoes this.
        if (i % 7 != 0) differences[i] = static_cast<char>(output[i] - output[i - 1]);
    }
    const std::vector<std::tuple<const char*, std::vector<FilterStep>, std::string>> cases = {
        {"flate", {step("Fl")}, deflate_bytes(output)},
        {"lzw", {step("LZW")}, lzw_encode(output, 1, false)},
        {"run length", {step("RL")}, run_length},
        {"flate with predictor", {step("Fl", predictor(2, 1, 8, 7))}, deflate_bytes(differences)},
    };
    for (const auto& [label, chain, data] : cases) {
        // Because each input is shorter than its output, a limit of output.size() - 1 is still
        // above the input size, so the failure below can come only from decoded bytes.
        ASSERT_LT(data.size(), output.size()) << label;
        // A limit equal to the output size is allowed. One byte less must fail, and the message
        // must name that limit exactly.
        const auto exact = decode(chain, data, output.size());
        ASSERT_TRUE(exact.has_value()) << label << ": " << exact.error().message;
        EXPECT_EQ(*exact, output) << label;
        const auto over = decode(chain, data, output.size() - 1);
        ASSERT_FALSE(over.has_value()) << label;
        EXPECT_EQ(over.error().kind, DecodeErrorKind::SizeLimitExceeded) << label;
        EXPECT_EQ(over.error().message, "decoded stream exceeds configured limit of " +
                                            std::to_string(output.size() - 1) + " bytes");
    }
}

// The encoded input itself is held to the limit whatever the chain: no filter, Flate, an image
// filter or an unknown name. In every case a limit one below the stored size gives
// SizeLimitExceeded, even for the unknown filter.
TEST(DecodeFilterChainTest, StoredDataOverTheLimit) {
    const std::string zipped = deflate_bytes(std::string(10, 'a'));
    const std::vector<std::vector<FilterStep>> chains = {
        {}, {step("Fl")}, {step("JPXDecode")}, {step("Bogus")}};
    for (const auto& chain : chains) {
        const auto result = decode(chain, zipped, zipped.size() - 1);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, DecodeErrorKind::SizeLimitExceeded);
        // An empty chain at exactly the stored size passes, so the bound is inclusive.
        EXPECT_TRUE(decode({}, zipped, zipped.size()).has_value());
    }
}

TEST(DecodeFilterChainTest, EveryStageIsHeldToTheLimit) {
    // The inflated hex text is twice the final output: over the limit though the result fits.
    std::string hexed;
    for (int i = 0; i < 1000; ++i) hexed += "41";
    const std::string zipped = deflate_bytes(hexed);
    // The 2000 hex characters come out of the Flate stage before the hex stage halves them to 1000
    // bytes. So a 1000-byte limit fails at the Flate stage, while 2000 passes.
    const auto result = decode({step("Fl"), step("AHx")}, zipped, 1000);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, DecodeErrorKind::SizeLimitExceeded);
    const auto fits = decode({step("Fl"), step("AHx")}, zipped, 2000);
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(*fits, std::string(1000, 'A'));
    // A stage that ends early takes only part of what the stage before it would produce.
    const std::string ended = deflate_bytes("41>" + std::string(1 << 20, 'z'));
    // The limit below is the compressed size, under 4096 bytes, while the inflated text is over a
    // MiB. Success therefore means the Flate stage was not run to its end once the hex stage
    // reached '>'.
    ASSERT_LT(ended.size(), std::size_t{4096});
    const auto early_end = decode({step("Fl"), step("AHx")}, ended, ended.size());
    ASSERT_TRUE(early_end.has_value()) << early_end.error().message;
    EXPECT_EQ(*early_end, "A");
}

TEST(DecodeFilterChainTest, FlateBombStopsNearTheLimit) {
    // 1 GiB of zeros, deflated a chunk at a time (about 1 MiB of data).
    const std::string bomb = test::deflate_zeros(std::size_t{1} << 30);
    // The bomb must stay under 2 MiB, far below the limit, so only the inflated output can exceed
    // it.
    ASSERT_LT(bomb.size(), std::size_t{2} << 20);

    // Growth is VmHWM, the peak resident size Linux reports, read after the decode, minus VmRSS
    // read before it. test::reset_memory_peak is called before either is read.
    test::reset_memory_peak();
    const std::size_t before = test::memory_status("VmRSS");
    constexpr std::size_t LIMIT = 32 << 20;
    const auto result = decode({step("FlateDecode")}, bomb, LIMIT);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, DecodeErrorKind::SizeLimitExceeded);
    const std::size_t peak = test::memory_status("VmHWM");
    // Clamping before to the peak gives zero growth when before is larger, instead of wrapping the
    // unsigned subtraction.
    const std::size_t growth = peak - std::min(before, peak);
    std::printf("flate bomb: peak resident growth %.1f MiB under a %zu MiB limit\n",
                static_cast<double>(growth) / (1 << 20), LIMIT >> 20);
    // Memory may grow by the 32 MiB limit plus 8 MiB of working space, far below the 1 GiB the
    // bomb would inflate to.
    EXPECT_LT(growth, LIMIT + (8 << 20));
}

}  // namespace
}  // namespace karvel::pdf
