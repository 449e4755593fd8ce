// Parses arbitrary bytes as an XMP packet, trapping when the result breaks a
// promise of the record: every text valid UTF-8, the first-entry copies and
// the flags consistent with their lists, every undefined property also listed
// with its "(undefined)" shape, test numbers in range, and a failure always
// explained.
// Sanitizers catch the rest: the tree and the RDF walk must stay in bounds
// whatever the nesting.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/platform/unicode.hpp"
#include "karvel/xmp/metadata.hpp"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void require_texts(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) require(karvel::is_valid_utf8(text));
}

template <class List>
void require_first_copy(const std::optional<std::string>& first, const List& list) {
    require(list.empty() ? !first : first == list.front());
}

// Each key of `undefined` stands in `shapes` as "key (undefined)".
void require_undefined_shapes(const karvel::XmpKeySet& undefined,
                              const karvel::XmpKeySet& shapes) {
    for (const std::string& key : undefined) {
        require(karvel::is_valid_utf8(key) && key.starts_with('{'));
        require(shapes.contains(key + " (undefined)"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    const auto parsed = karvel::parse_xmp(packet);
    if (!parsed) {
        require(!parsed.error().empty() && karvel::is_valid_utf8(parsed.error()));
        return 0;
    }
    const karvel::XmpMetadata& record = *parsed;
    for (const auto* list :
         {&record.pdfa_parts, &record.pdfa_conformances, &record.pdfua_parts,
          &record.title_x_default, &record.creators, &record.description_x_default,
          &record.keywords, &record.creator_tools, &record.producers, &record.create_dates,
          &record.modify_dates}) {
        require_texts(*list);
    }
    require_first_copy(record.pdfa_part, record.pdfa_parts);
    require_first_copy(record.pdfa_conformance, record.pdfa_conformances);
    require(record.pdfa_parts.empty() || record.pdfa_identification_present);
    require(record.pdfua_parts.empty() || record.pdfua_identification_present);
    require(record.title_x_default.empty() || record.dc_title_present);
    require(record.creators.empty() || record.creator_container_count > 0);
    require_undefined_shapes(record.invalid_predefined_xmp_properties,
                             record.invalid_predefined_xmp_value_types);
    require_undefined_shapes(record.undefined_extension_xmp_properties,
                             record.invalid_extension_xmp_value_types);
    for (const std::uint8_t test : record.extension_schema_failed_tests) {
        require(test >= 1 && test <= 19);
    }
    return 0;
}
