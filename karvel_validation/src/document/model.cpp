/*
 * Builds the normalized PdfDocument summary from a parsed PDF. Trailer and encryption facts come
 * first, then the information dictionary, the catalog's XMP metadata and output intents, the page
 * count and an optional font count. normalize sets this order and stops after the trailer facts
 * when the objects are still encrypted. Reference chains too deep and streams whose decoding
 * passes the size cap abort the whole summary, except inside a single information entry. A missing
 * or ill-typed value is instead recorded as an absent fact, a flag left unset or an error text.
 * Output profiles are decoded once per stream within one OutputIntents array, through a cache
 * created in output_intents.
 */
#include "karvel/document/model.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "karvel/document/ascii_hex_stream.hpp"
#include "karvel/document/catalog.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/document/text_strings.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel {
namespace {

using pdf::ParsedDocument;
using pdf::PdfDictionary;
using pdf::PdfObject;

// The keys read from the information dictionary, in the order they are read. The first six
// are free text; a trailing NUL that some writers append to them is dropped.
constexpr std::array<std::string_view, 9> INFO_KEYS = {
    "Title",    "Author",       "Subject", "Keywords", "Creator",
    "Producer", "CreationDate", "ModDate", "Trapped",
};
// Keys whose index is below this, Title through Producer, are free text; CreationDate, ModDate and
// Trapped are kept only when they are strings.
constexpr std::size_t INFO_TEXT_KEYS = 6;

// The parser's messages may quote bytes of the file.
std::string parser_text(const pdf::PdfParserError& error) { return utf8_lossy(error.display()); }

// Only an entry written as a reference has an id; a direct value or a missing entry gives none.
std::optional<PdfObjectId> reference_id(const PdfObject* value) noexcept {
    if (value == nullptr || !value->is_reference()) return std::nullopt;
    return to_object_id(value->reference_value());
}

// The value is not resolved, so a reference to the name /Font does not match.
bool is_direct_name(const PdfDictionary& dictionary, std::string_view key,
                    std::string_view name) noexcept {
    const PdfObject* value = dictionary.get(key);
    return value != nullptr && value->as_name() == name;
}

// The encryption dictionary's /P comes first, and a /P that is not an integer falls through to the
// decryption state's permissions. For example, /P -4 becomes 0xFFFFFFFFFFFFFFFC.
std::optional<std::uint64_t> permissions(const ParsedDocument& document) noexcept {
    if (const PdfDictionary* encryption = document.encryption_dictionary()) {
        const PdfObject* p = encryption->get("P");
        // Bit for bit: a negative /P keeps its two's-complement pattern.
        if (p != nullptr && p->is_integer()) return static_cast<std::uint64_t>(p->integer_value());
    }
    if (const pdf::DecryptionState* decryption = document.decryption())
        return static_cast<std::uint64_t>(decryption->permissions);
    return std::nullopt;
}

// The trailer's /Encrypt reference wins, then the decryption state's dictionary id. A direct
// /Encrypt dictionary with no such id gives none.
std::optional<PdfObjectId> encryption_identity(const ParsedDocument& document) noexcept {
    if (auto id = reference_id(document.trailer().get("Encrypt"))) return id;
    const pdf::DecryptionState* decryption = document.decryption();
    if (decryption != nullptr && decryption->dictionary_id)
        return to_object_id(*decryption->dictionary_id);
    return std::nullopt;
}

// Keys are converted to UTF-8 lossily before sorting, so the order is that of the converted bytes.
std::vector<std::string> sorted_trailer_keys(const PdfDictionary& trailer) {
    std::vector<std::string> keys;
    keys.reserve(trailer.size());
    for (const pdf::PdfDictionaryEntry& entry : trailer) keys.push_back(utf8_lossy(entry.key()));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Only a direct array of exactly two strings counts; an /ID given by reference, of another length
// or holding other types gives none. The bytes are copied as they stand, not decoded.
std::optional<std::vector<std::vector<std::uint8_t>>> direct_trailer_id(const PdfDictionary& trailer) {
    const PdfObject* id = trailer.get("ID");
    if (id == nullptr || !id->is_array()) return std::nullopt;
    const std::span<const PdfObject> items = id->array_items();
    if (items.size() != 2 || !items[0].is_string() || !items[1].is_string()) return std::nullopt;
    std::vector<std::vector<std::uint8_t>> strings;
    strings.reserve(2);
    for (const PdfObject& item : items) {
        const std::string_view bytes = item.string_bytes();
        strings.emplace_back(bytes.begin(), bytes.end());
    }
    return strings;
}

// info_object is set before resolution, so it is recorded even when /Info does not lead to a
// dictionary. A missing object or a non-dictionary leaves the values empty without error, while a
// chain too deep aborts.
Result<void, PdfError> read_info(const ParsedDocument& document, const SafetyLimits& limits,
                                 PdfDocument& out) {
    const PdfObject* info = document.trailer().get("Info");
    if (info == nullptr) return {};
    out.info_object = reference_id(info);
    KARVEL_TRY_ASSIGN(const std::optional<PdfObject> resolved,
                      resolve_optional(document, *info, limits.max_reference_depth));
    const PdfDictionary* dictionary = resolved ? resolved->as_dictionary() : nullptr;
    if (dictionary == nullptr) return {};
    for (std::size_t k = 0; k < INFO_KEYS.size(); ++k) {
        const std::string_view key = INFO_KEYS[k];
        const bool free_text = k < INFO_TEXT_KEYS;
        const PdfObject* entry = dictionary->get(key);
        if (entry == nullptr) continue;
        // A broken value loses only its own key.
        const Result<PdfObject, PdfError> value = resolve(document, *entry, limits.max_reference_depth);
        if (!value || value->is_null()) continue;
        std::string text;
        if (value->is_string()) {
            text = decode_ondrax_pdf_string(value->string_bytes());
            // Only one trailing NUL is dropped; a value ending in two NULs keeps the first.
            if (free_text && text.ends_with('\0')) text.pop_back();
        } else if (free_text) {
            // A free-text key holding a non-string, such as a number, is kept in text form.
            text = ondrax_object_string(*value);
        } else {
            continue;
        }
        // Replaces any value already stored under the key.
        out.info.values.insert_or_assign(std::string(key), std::move(text));
    }
    return {};
}

// The flags are set one by one as each stage passes, so once a stage fails the later flags keep
// their defaults. Type and Subtype must be direct names, and /Filter is noted only for its
// presence.
Result<CatalogMetadataStream, PdfError> metadata_stream_facts(const ParsedDocument& document,
                                                              const PdfDictionary& catalog,
                                                              const SafetyLimits& limits) {
    CatalogMetadataStream facts;
    const PdfObject* metadata = catalog.get("Metadata");
    if (metadata == nullptr) return facts;
    facts.present = true;
    KARVEL_TRY_ASSIGN(const std::optional<PdfObject> resolved,
                      resolve_optional(document, *metadata, limits.max_reference_depth));
    const pdf::PdfStream* stream = resolved ? resolved->as_stream() : nullptr;
    if (stream == nullptr) return facts;
    facts.is_stream = true;
    const PdfDictionary& dictionary = stream->dictionary();
    facts.type_is_metadata = is_direct_name(dictionary, "Type", "Metadata");
    facts.subtype_is_xml = is_direct_name(dictionary, "Subtype", "XML");
    facts.has_filter = contains_key(dictionary, "Filter");
    return facts;
}

// Unlike metadata_stream_facts, this decodes and parses the stream. A missing object, a
// non-stream, an ordinary decode failure or a parse failure becomes xmp_parse_error text. Only a
// chain too deep or passing the decoded size cap aborts normalize.
Result<void, PdfError> read_xmp(const ParsedDocument& document, const PdfDictionary& catalog,
                                const SafetyLimits& limits, PdfDocument& out) {
    const PdfObject* metadata = catalog.get("Metadata");
    if (metadata == nullptr) return {};
    out.xmp_object = reference_id(metadata);
    KARVEL_TRY_ASSIGN(const std::optional<PdfObject> resolved,
                      resolve_optional(document, *metadata, limits.max_reference_depth));
    if (!resolved) {
        out.xmp_parse_error =
            PdfError(PdfError::UnexpectedObject{"Metadata reference does not resolve to an object"})
                .display();
        return {};
    }
    const pdf::PdfStream* stream = resolved->as_stream();
    if (stream == nullptr) {
        out.xmp_parse_error = PdfError(PdfError::UnexpectedObject{"Metadata is not a stream"}).display();
        return {};
    }
    auto decoded = stream->decode_with_limit(limits.max_decoded_stream_size);
    if (!decoded) {
        if (decoded.error().is_decoded_size_limit())
            return fail(PdfError::XmpDecodeLimit{decoded.error().display()});
        out.xmp_parse_error = "could not decode XMP stream: " + parser_text(decoded.error());
        return {};
    }
    // A parse failure keeps its message in xmp_parse_error and leaves xmp untouched.
    auto parsed = parse_xmp(*decoded);
    if (parsed) {
        out.xmp = std::move(parsed).value();
    } else {
        out.xmp_parse_error = std::move(parsed).error();
    }
    return {};
}

// What decoding one output profile gave. Entries that share a profile share its decoding, so
// that an array repeating one reference does not decode the same stream again and again.
struct ProfileFacts {
    // Set from the bytes of whichever decoding succeeded.
    std::optional<IccHeader> header;
    // Set only when neither reading gave bytes to parse.
    std::optional<std::string> decode_error;
};
using ProfileCache = std::unordered_map<const pdf::PdfStream*, ProfileFacts>;

std::string profile_decode_error(std::string_view why) {
    return "could not decode ICC output profile stream: " + std::string(why);
}

// A normal decode is tried first; passing the size cap aborts, and any other failure falls back to
// the hexadecimal reading.
Result<ProfileFacts, PdfError> decode_output_profile(const pdf::PdfStream& stream,
                                                     const SafetyLimits& limits) {
    ProfileFacts facts;
    auto decoded = stream.decode_with_limit(limits.max_decoded_stream_size);
    if (decoded) {
        facts.header = IccHeader::parse(*decoded);
        return facts;
    }
    if (decoded.error().is_decoded_size_limit())
        return fail(PdfError::IccDecodeLimit{decoded.error().display()});
    // A second, stricter reading for data in hexadecimal digits.
    auto again = decode_ascii_hex_stream(stream, limits.max_decoded_stream_size);
    // When the hexadecimal reading fails outright, the first decoder's message is kept; when it
    // runs but refuses the data, its own message is kept instead.
    if (!again) {
        facts.decode_error = profile_decode_error(parser_text(decoded.error()));
    } else if (*again) {
        facts.header = IccHeader::parse(**again);
    } else {
        facts.decode_error = profile_decode_error(again->error());
    }
    return facts;
}

// Facts fill in stage by stage: an element that does not resolve to a dictionary-based object
// keeps only its object id. After that come /S, the presence of /DestOutputProfileRef and
// /DestOutputProfile, and only resolution and decode-limit errors propagate.
Result<OutputIntentSummary, PdfError> output_intent(const ParsedDocument& document,
                                                    const PdfObject& element,
                                                    const SafetyLimits& limits,
                                                    ProfileCache& profiles) {
    const std::size_t depth = limits.max_reference_depth;
    OutputIntentSummary entry;
    entry.object_id = reference_id(&element);
    KARVEL_TRY_ASSIGN(const std::optional<PdfObject> resolved,
                      resolve_optional(document, element, depth));
    const PdfDictionary* dictionary = resolved ? dictionary_based(*resolved) : nullptr;
    if (dictionary == nullptr) return entry;
    entry.is_dictionary_based = true;

    if (const PdfObject* subtype = dictionary->get("S")) {
        entry.subtype_present = true;
        KARVEL_TRY_ASSIGN(const std::optional<PdfObject> name,
                          resolve_optional(document, *subtype, depth));
        // An /S that resolves to something other than a name leaves subtype_present true with no
        // subtype.
        if (name && name->is_name()) entry.subtype = signature(name->name_bytes());
    }
    // Only presence is noted; the value is neither resolved nor checked.
    entry.dest_output_profile_ref_present = contains_key(*dictionary, "DestOutputProfileRef");

    const PdfObject* profile = dictionary->get("DestOutputProfile");
    if (profile == nullptr) return entry;
    entry.dest_output_profile_present = true;
    entry.dest_output_profile_id = reference_id(profile);
    KARVEL_TRY_ASSIGN(const std::optional<PdfObject> target,
                      resolve_optional(document, *profile, depth));
    const pdf::PdfStream* stream = target ? target->as_stream() : nullptr;
    if (stream == nullptr) return entry;
    entry.dest_output_profile_is_stream = true;
    // A cache hit copies the stored header and error without decoding again.
    auto cached = profiles.find(stream);
    if (cached == profiles.end()) {
        KARVEL_TRY_ASSIGN(ProfileFacts facts, decode_output_profile(*stream, limits));
        cached = profiles.emplace(stream, std::move(facts)).first;
    }
    entry.dest_output_profile_header = cached->second.header;
    entry.dest_output_profile_decode_error = cached->second.decode_error;
    return entry;
}

// Elements are summarized in array order, and an error in any element aborts the whole summary.
// The profile cache lives only for this one array.
Result<OutputIntentsSummary, PdfError> output_intents(const ParsedDocument& document,
                                                      const PdfDictionary& catalog,
                                                      const SafetyLimits& limits) {
    OutputIntentsSummary summary;
    const PdfObject* intents = catalog.get("OutputIntents");
    if (intents == nullptr) return summary;
    summary.present = true;
    KARVEL_TRY_ASSIGN(const std::optional<PdfObject> resolved,
                      resolve_optional(document, *intents, limits.max_reference_depth));
    // An /OutputIntents that is missing as an object or is not an array leaves present true with
    // no entries.
    if (!resolved || !resolved->is_array()) return summary;
    summary.is_array = true;
    const std::span<const PdfObject> elements = resolved->array_items();
    summary.entries.reserve(elements.size());
    ProfileCache profiles;
    for (const PdfObject& element : elements) {
        KARVEL_TRY_ASSIGN(OutputIntentSummary entry,
                          output_intent(document, element, limits, profiles));
        summary.entries.push_back(std::move(entry));
    }
    return summary;
}

// Any of the three font file keys counts as embedded, checked for presence only. A missing or
// non-dictionary descriptor means not embedded.
Result<bool, PdfError> font_is_embedded(const ParsedDocument& document,
                                        const PdfDictionary& font, const SafetyLimits& limits) {
    const PdfObject* descriptor = font.get("FontDescriptor");
    if (descriptor == nullptr) return false;
    KARVEL_TRY_ASSIGN(const std::optional<PdfObject> resolved,
                      resolve_optional(document, *descriptor, limits.max_reference_depth));
    const PdfDictionary* dictionary = resolved ? resolved->as_dictionary() : nullptr;
    if (dictionary == nullptr) return false;
    return dictionary->contains("FontFile") || dictionary->contains("FontFile2") ||
           dictionary->contains("FontFile3");
}

}  // namespace

// Every indirect object is scanned and counted when its /Type is the direct name Font. With three
// fonts, two of them having a /FontFile2, total is 3 and embedded is 2.
Result<FontSummary, PdfError> summarize_fonts(const ParsedDocument& document,
                                              const SafetyLimits& limits) {
    FontSummary summary;
    for (const pdf::PdfIndirectObject& object : document.objects()) {
        const PdfDictionary* dictionary = dictionary_based(object.value);
        if (dictionary == nullptr || !is_direct_name(*dictionary, "Type", "Font")) continue;
        ++summary.total;
        KARVEL_TRY_ASSIGN(const bool embedded, font_is_embedded(document, *dictionary, limits));
        if (embedded) ++summary.embedded;
    }
    return summary;
}

// Trailer facts are filled first so they exist even for a still-encrypted file. A document
// decrypted while loading reports encrypted true and still gets full reading.
Result<PdfDocument, PdfError> PdfDocument::normalize(const ParsedDocument& document,
                                                     const SafetyLimits& limits,
                                                     std::optional<std::size_t> page_count,
                                                     bool with_font_summary) {
    PdfDocument out;
    const PdfDictionary& trailer = document.trailer();
    out.catalog_reference = root_reference_id(document);
    const PdfObject* encrypt = trailer.get("Encrypt");
    // Same test as encryption_status: a non-null /Encrypt means the objects are still encrypted.
    const bool still_encrypted = encrypt != nullptr && !encrypt->is_null();
    out.encrypted = still_encrypted || document.was_encrypted();
    out.encryption_dictionary_object = encryption_identity(document);
    out.encryption_permissions = permissions(document);
    out.trailer_keys = sorted_trailer_keys(trailer);
    out.trailer_id = direct_trailer_id(trailer);
    out.object_count = document.object_count();
    out.version = std::string(document.version());
    if (still_encrypted) {
        // The objects could not be decrypted: nothing else of them can be read.
        out.encrypted_content_unavailable = true;
        return out;
    }

    // A missing catalog leaves every catalog-based fact at its default and catalog_present false;
    // /Info is read either way.
    KARVEL_TRY_ASSIGN(const std::optional<Catalog> catalog, resolve_catalog(document, limits));
    KARVEL_TRY(read_info(document, limits, out));
    if (catalog) {
        KARVEL_TRY_ASSIGN(out.catalog_metadata,
                          metadata_stream_facts(document, catalog->dictionary, limits));
        KARVEL_TRY(read_xmp(document, catalog->dictionary, limits, out));
        KARVEL_TRY_ASSIGN(out.output_intents_summary,
                          output_intents(document, catalog->dictionary, limits));
    }
    // A count from the caller is used as is. Without one, pages are collected here only when there
    // is a catalog; otherwise page_count keeps its default.
    if (page_count) {
        out.page_count = *page_count;
    } else if (catalog) {
        KARVEL_TRY_ASSIGN(const std::vector<PageEntry> pages,
                          collect_pages(document, catalog->dictionary, limits));
        out.page_count = pages.size();
    }
    if (with_font_summary) {
        KARVEL_TRY_ASSIGN(out.fonts, summarize_fonts(document, limits));
    }
    out.catalog_present = catalog.has_value();
    return out;
}

}  // namespace karvel
