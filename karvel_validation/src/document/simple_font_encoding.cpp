/*
 * Builds the code-to-glyph-name mapping of a simple font from its Encoding entry. The mapping is a
 * predefined base, named directly or through BaseEncoding, overlaid by the Differences array.
 * glyph_name consults Differences first and the base second. type3_glyph_names combines this
 * mapping with the shown bytes, which collect_shown_text_bytes gathers from string operands and
 * nested arrays, to list the glyph names used. is_symbol_glyph_name tests membership in a table
 * sorted at compile time.
 */
#include "karvel/document/simple_font_encoding.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

// The Symbol set's glyph names that the Unicode exemption rules recognise, sorted for search.
constexpr auto SYMBOL_GLYPH_NAMES = [] {
    // Sorted inside the constexpr initializer so that is_symbol_glyph_name can use a binary
    // search.
    std::array<std::string_view, 123> names{
        "space", "universal", "existential", "suchthat", "asteriskmath", "congruent", "Alpha",
        "Beta", "Chi", "Delta", "Epsilon", "Phi", "Gamma", "Eta", "Iota", "theta1", "Kappa",
        "Lambda", "Mu", "Nu", "Omicron", "Pi", "Theta", "Rho", "Sigma", "Tau", "Upsilon",
        "sigma1", "Omega", "Xi", "Psi", "Zeta", "alpha", "beta", "chi", "delta", "epsilon",
        "phi", "gamma", "eta", "iota", "phi1", "kappa", "lambda", "mu", "nu", "omicron", "pi",
        "theta", "rho", "sigma", "tau", "upsilon", "omega", "xi", "psi", "zeta", "minute",
        "lessequal", "fraction", "infinity", "florin", "club", "diamond", "heart", "spade",
        "arrowboth", "arrowleft", "arrowup", "arrowright", "arrowdown", "degree", "plusminus",
        "second", "greaterequal", "multiply", "proportional", "partialdiff", "bullet", "divide",
        "notequal", "equivalence", "approxequal", "ellipsis", "aleph", "Ifraktur", "Rfraktur",
        "weierstrass", "circlemultiply", "circleplus", "emptyset", "intersection", "union",
        "propersuperset", "reflexsuperset", "notsubset", "propersubset", "reflexsubset",
        "element", "notelement", "angle", "gradient", "registerserif", "copyrightserif",
        "trademarkserif", "product", "radical", "dotmath", "logicalnot", "logicaland",
        "logicalor", "lozenge", "angleleft", "registersans", "copyrightsans", "trademarksans",
        "summation", "bracketlefttp", "bracketleftbt", "parenrighttp", "parenrightbt",
        "bracketrighttp", "bracketrightbt"};
    std::sort(names.begin(), names.end());
    return names;
}();

// A value that is not a name gives nullopt; a name is looked up through
// predefined_encoding_from_pdf_name.
std::optional<PredefinedEncoding> encoding_named(const pdf::PdfObject& value) {
    if (const auto name = value.as_name()) return predefined_encoding_from_pdf_name(*name);
    return std::nullopt;
}

// Each integer sets the running code, and each name that follows takes that code and advances it,
// so [32 /space /exclam 65 /A] maps 32, 33 and 65. Codes outside 0 to 255 are not stored but still
// advance, so [-1 /a /b] stores only b, at 0. A later name for the same code replaces the earlier
// one. Elements that resolve to nothing are skipped without advancing, and a resolution error
// aborts.
Result<void, PdfError> read_differences(const pdf::ParsedDocument& document,
                                        std::span<const pdf::PdfObject> elements,
                                        std::size_t max_depth, SimpleFontEncoding& encoding) {
    // The running code; absent before the first integer and after an overflow.
    bool has_code = false;
    std::int64_t code = 0;
    for (const pdf::PdfObject& element : elements) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> value,
                          resolve_optional(document, element, max_depth));
        if (!value) continue;
        if (const auto integer = value->as_integer()) {
            code = *integer;
            has_code = true;
        } else if (const auto name = value->as_name(); name && has_code) {
            if (code >= 0 && code <= 255) {
                encoding.differences[static_cast<std::uint8_t>(code)] = utf8_lossy(*name);
            }
            // Incrementing past the largest int64 would overflow, so the run stops until the next
            // integer.
            if (code == std::numeric_limits<std::int64_t>::max()) {
                has_code = false;
            } else {
                ++code;
            }
        }
    }
    return {};
}

}  // namespace

// Differences override the base encoding; a code absent from both gives nullopt.
std::optional<std::string> SimpleFontEncoding::glyph_name(std::uint8_t code) const {
    if (const auto found = differences.find(code); found != differences.end()) {
        return found->second;
    }
    if (base) {
        if (const auto name = font_encodings::glyph_name(*base, code)) return std::string(*name);
    }
    return std::nullopt;
}

// A missing Encoding, one that resolves to nothing, or one that is neither a name nor a dictionary
// gives a default-constructed encoding. Reference resolution errors propagate.
Result<SimpleFontEncoding, PdfError> simple_font_encoding(const pdf::ParsedDocument& document,
                                                          const pdf::PdfDictionary& font,
                                                          const SafetyLimits& limits) {
    SimpleFontEncoding encoding;
    const pdf::PdfObject* entry = font.get("Encoding");
    if (entry == nullptr) return encoding;
    const std::size_t max_depth = limits.max_reference_depth;
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> value,
                      resolve_optional(document, *entry, max_depth));
    if (!value) return encoding;
    if (value->is_name()) {
        encoding.base = encoding_named(*value);
        return encoding;
    }
    const pdf::PdfDictionary* dictionary = value->as_dictionary();
    if (dictionary == nullptr) return encoding;
    if (const pdf::PdfObject* base = dictionary->get("BaseEncoding")) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                          resolve_optional(document, *base, max_depth));
        // An unrecognised BaseEncoding leaves base empty rather than failing.
        if (resolved) encoding.base = encoding_named(*resolved);
    }
    if (const pdf::PdfObject* differences = dictionary->get("Differences")) {
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                          resolve_optional(document, *differences, max_depth));
        // A Differences value that is not an array is ignored.
        if (resolved && resolved->is_array()) {
            KARVEL_TRY(read_differences(document, resolved->array_items(), max_depth, encoding));
        }
    }
    return encoding;
}

// Marks each distinct byte of shown, then looks up the marked codes in ascending order. The sort
// and unique remove repeats where several codes map to one name. Codes with no glyph name are left
// out.
Result<std::vector<std::string>, PdfError> type3_glyph_names(const pdf::ParsedDocument& document,
                                                             const pdf::PdfDictionary& font,
                                                             std::string_view shown,
                                                             const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const SimpleFontEncoding encoding,
                      simple_font_encoding(document, font, limits));
    std::array<bool, 256> seen{};
    for (const char byte : shown) seen[static_cast<unsigned char>(byte)] = true;
    std::vector<std::string> names;
    for (unsigned code = 0; code < 256; ++code) {
        if (!seen[code]) continue;
        if (auto name = encoding.glyph_name(static_cast<std::uint8_t>(code))) {
            names.push_back(std::move(*name));
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Appends string operands in order and descends into arrays, so an array of strings and numbers
// contributes its strings and the numbers are dropped.
void collect_shown_text_bytes(std::span<const pdf::PdfObject> operands, std::string& bytes) {
    for (const pdf::PdfObject& operand : operands) {
        if (const auto text = operand.as_string()) {
            bytes.append(*text);
        } else if (const auto items = operand.as_array()) {
            collect_shown_text_bytes(*items, bytes);
        }
    }
}

// Relies on SYMBOL_GLYPH_NAMES having been sorted by its initializer.
bool is_symbol_glyph_name(std::string_view name) noexcept {
    return std::binary_search(SYMBOL_GLYPH_NAMES.begin(), SYMBOL_GLYPH_NAMES.end(), name);
}

}  // namespace karvel
