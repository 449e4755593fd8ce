// The facts of a document's XMP packet, and the document information dictionary as text: what
// the engine reads of the metadata once the packet is parsed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "karvel/platform/result.hpp"

namespace karvel {

// Property keys, looked up by `std::string_view` without a copy.
using XmpKeySet = std::set<std::string, std::less<>>;

// One parsed packet. The record owns every text; it keeps nothing of the packet text or the
// XML tree. Lists keep packet order, sets ascending order (texts bytewise).
struct XmpMetadata {
    // Copies of the first entries of `pdfa_parts` and `pdfa_conformances`.
    std::optional<std::string> pdfa_part;
    std::optional<std::string> pdfa_conformance;
    // Some property lies in the pdfaid namespace.
    bool pdfa_identification_present = false;
    std::vector<std::string> pdfa_parts;
    std::vector<std::string> pdfa_conformances;
    // Some property lies in the pdfuaid namespace.
    bool pdfua_identification_present = false;
    std::vector<std::string> pdfua_parts;

    // Dublin Core and the other values compared with the Info dictionary.
    bool dc_title_present = false;
    // The localized text of each dc:title that has one.
    std::vector<std::string> title_x_default;
    // The items of every dc:creator that is not a Bag, concatenated.
    std::vector<std::string> creators;
    // The number of dc:creator properties, whatever their items.
    std::uint64_t creator_container_count = 0;
    std::vector<std::string> description_x_default;
    std::vector<std::string> keywords;
    std::vector<std::string> creator_tools;
    std::vector<std::string> producers;
    std::vector<std::string> create_dates;
    std::vector<std::string> modify_dates;

    // The packet header carries a quoted "bytes" or "encoding" assignment.
    bool packet_header_has_bytes = false;
    bool packet_header_has_encoding = false;
    // Judged from the raw packet bytes.
    bool actual_encoding_is_utf8 = false;

    // Schema checks: numbers of failed tests, and property keys written as the namespace URI
    // in braces followed by the local name.
    std::set<std::uint8_t> extension_schema_failed_tests;
    XmpKeySet invalid_predefined_xmp_properties;
    XmpKeySet invalid_predefined_xmp_value_types;
    XmpKeySet undefined_extension_xmp_properties;
    XmpKeySet invalid_extension_xmp_value_types;
    std::set<std::uint8_t> identification_prefix_failed_tests;
    std::set<std::uint8_t> pdfua_identification_prefix_failed_tests;

    // Some language alternative lacks an "x-default" item.
    bool lang_alt_without_x_default = false;

    friend bool operator==(const XmpMetadata&, const XmpMetadata&) = default;
};

// Reads the bytes of an XMP packet (the decoded catalog metadata stream) in any of the
// encodings a packet may use. The text is checked and parsed under the XML safety bounds (128
// levels, 100000 nodes); a text the parser refuses is parsed once more with its forbidden
// control characters replaced by spaces. The RDF inside must follow the XMP 2004 parser rules
// and hold no CDATA section outside an iX:changes property. The first failure ends the parse
// with its one text (the parser's own message, for XML errors). A packet without an RDF root
// gives the empty record.
Result<XmpMetadata, std::string> parse_xmp(std::string_view packet);

// The document information dictionary as text, by key (bytewise order). Only the nine standard
// keys (Title, Author, Subject, Keywords, Creator, Producer, CreationDate, ModDate, Trapped)
// ever appear.
struct DocumentMetadata {
    std::map<std::string, std::string, std::less<>> values;

    friend bool operator==(const DocumentMetadata&, const DocumentMetadata&) = default;
};

}  // namespace karvel
