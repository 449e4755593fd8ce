/*
 * Parses an XMP packet into an XmpMetadata record: identification, Dublin Core, date and tool
 * values, plus the results of the schema, prefix and packet-header checks. parse_xmp decodes the
 * bytes to UTF-8 text and bounds the nesting depth before and after parsing. If the first parse
 * fails, it blanks forbidden control characters and retries once. It then locates the RDF root and
 * rejects misplaced CDATA and bad RDF syntax. Only after that does read_record walk the root, so
 * every node handle it reads refers into the tree held by parse_xmp. A packet with no RDF root
 * yields a default record rather than an error.
 */
#include "karvel/xmp/metadata.hpp"

#include <algorithm>
#include <optional>

#include "karvel/platform/xml/xml_tree.hpp"
#include "karvel/xmp/extension_schemas.hpp"
#include "karvel/xmp/identification_prefixes.hpp"
#include "karvel/xmp/packet_properties.hpp"
#include "karvel/xmp/packet_text.hpp"
#include "karvel/xmp/predefined_schemas.hpp"
#include "karvel/xmp/rdf_syntax.hpp"
#include "karvel/xmp/xml_safety.hpp"
#include "karvel/xmp/xmp_property.hpp"

namespace karvel {
namespace {

using xml::XmlNode;
using xml::XmlTree;

// The six characters std::isspace accepts in the C locale, tested directly so the result never
// depends on the current locale.
bool is_header_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Somewhere in the header `name` is followed by "=" (white space around it
// allowed) and a quote character that occurs again later in the header. No
// word boundary is needed before the name.
bool has_quoted_assignment(std::string_view header, std::string_view name) {
    // Only the last quote of each kind is needed, because the opening quote merely has to recur
    // somewhere later; e.g. in `bytes = "12"` the opening quote at index 8 and the last one at 11
    // give true, while `bytes="` alone gives false.
    const std::size_t last_double = header.rfind('"');
    const std::size_t last_single = header.rfind('\'');
    const auto skip_space = [header](std::size_t i) {
        while (i < header.size() && is_header_space(header[i])) ++i;
        return i;
    };
    // Every occurrence is tried, so "bytes" inside a longer word such as "mybytes" also counts; a
    // failed occurrence moves the search on by one character.
    for (std::size_t at = header.find(name); at != header.npos; at = header.find(name, at + 1)) {
        std::size_t i = skip_space(at + name.size());
        if (i == header.size() || header[i] != '=') continue;
        i = skip_space(i + 1);
        if (i == header.size()) continue;
        // Any character other than a quote after "=" is an unquoted value and never counts.
        const std::size_t closing = header[i] == '"'    ? last_double
                                    : header[i] == '\'' ? last_single
                                                        : header.npos;
        if (closing != header.npos && closing > i) return true;
    }
    return false;
}

// The first of possibly repeated values, or empty when the property never appeared.
std::optional<std::string> first_of(const std::vector<std::string>& values) {
    if (values.empty()) return std::nullopt;
    return values.front();
}

// The values of a packet that has an RDF root which passed every check.
XmpMetadata read_record(XmlNode rdf, std::optional<std::string_view> packet_header,
                        std::string_view packet) {
    XmpMetadata record;
    // xmp_properties leaves out the extension schema container, so the value lists below never
    // include it as a document property.
    const std::vector<XmpProperty> properties = xmp_properties(rdf);
    record.pdfa_parts = property_values(properties, PDFAID_NAMESPACE, "part");

    // Part 2 and 3 documents know the later predefined schemas.
    const bool pdfa_2_or_3 = std::ranges::any_of(
        record.pdfa_parts, [](const std::string& part) { return part == "2" || part == "3"; });
    record.extension_schema_failed_tests = inspect_extension_schemas(rdf);
    record.invalid_predefined_xmp_properties = inspect_predefined_xmp_properties(rdf, pdfa_2_or_3);
    record.invalid_predefined_xmp_value_types =
        inspect_predefined_xmp_value_types(rdf, pdfa_2_or_3);
    // Built once and shared by the two extension checks that follow.
    const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(rdf);
    record.undefined_extension_xmp_properties =
        inspect_undefined_extension_xmp_properties(rdf, definitions, pdfa_2_or_3);
    record.invalid_extension_xmp_value_types =
        inspect_extension_xmp_value_types(rdf, definitions, pdfa_2_or_3);
    record.identification_prefix_failed_tests = inspect_identification_prefixes(rdf);
    record.pdfua_identification_prefix_failed_tests = inspect_pdfua_identification_prefixes(rdf);

    record.lang_alt_without_x_default =
        std::ranges::any_of(properties, [](const XmpProperty& property) {
            return lang_alt_without_x_default(property);
        });

    record.pdfa_identification_present =
        contains_namespace_property(properties, PDFAID_NAMESPACE);
    record.pdfa_conformances = property_values(properties, PDFAID_NAMESPACE, "conformance");
    record.pdfua_identification_present =
        contains_namespace_property(properties, PDFUAID_NAMESPACE);
    record.pdfua_parts = property_values(properties, PDFUAID_NAMESPACE, "part");

    // property_nodes reads child elements only, so a dc:title written as an attribute counts as
    // absent here, unlike the value lists taken from `properties`.
    const std::vector<XmlNode> titles = property_nodes(rdf, DC_NAMESPACE, "title");
    record.dc_title_present = !titles.empty();
    for (const XmlNode title : titles) {
        // A title that is not a usable language alternative still sets dc_title_present but adds
        // no text.
        if (auto text = localized_text_value(title)) record.title_x_default.push_back(*text);
    }
    const std::vector<XmlNode> creators = property_nodes(rdf, DC_NAMESPACE, "creator");
    // Counts containers, not items: two dc:creator elements give 2 even when one adds no names.
    record.creator_container_count = creators.size();
    for (const XmlNode creator : creators) {
        // Items of every ordered container are appended in document order; a Bag, or a container
        // with a non-simple or valueless item, adds nothing.
        if (auto items = ordered_array_values(creator)) {
            std::ranges::move(*items, std::back_inserter(record.creators));
        }
    }
    record.description_x_default = localized_text_values(rdf, DC_NAMESPACE, "description");

    // Must come after the lists are filled, since it reads them.
    record.pdfa_part = first_of(record.pdfa_parts);
    record.pdfa_conformance = first_of(record.pdfa_conformances);

    record.keywords = property_values(properties, PDF_NAMESPACE, "Keywords");
    record.creator_tools = property_values(properties, XMP_BASIC_NAMESPACE, "CreatorTool");
    record.producers = property_values(properties, PDF_NAMESPACE, "Producer");
    record.create_dates = property_values(properties, XMP_BASIC_NAMESPACE, "CreateDate");
    record.modify_dates = property_values(properties, XMP_BASIC_NAMESPACE, "ModifyDate");

    // Without an xpacket instruction neither header flag is assigned here.
    if (packet_header) {
        record.packet_header_has_bytes = has_quoted_assignment(*packet_header, "bytes");
        record.packet_header_has_encoding = has_quoted_assignment(*packet_header, "encoding");
    }
    // Judged on the raw packet bytes, not the decoded text.
    record.actual_encoding_is_utf8 = ondrax_actual_encoding_is_utf8(packet);
    return record;
}

}  // namespace

Result<XmpMetadata, std::string> parse_xmp(std::string_view packet) {
    using namespace xml_safety;
    // Everything below works on this decoded UTF-8 text; the raw packet is used again only for the
    // encoding flag.
    std::string text = decode_xml(packet);
    // The text is checked for depth before the parser builds anything from it.
    KARVEL_TRY(preflight_xml_depth(text, MAX_XML_DEPTH));
    const xml::XmlParseOptions options = bounded_parsing_options(MAX_XML_NODES);
    // The parser is a pure function of the text, so a first attempt that
    // succeeds is already the tree a second parse would give.
    auto parsed = XmlTree::parse(text, options);
    // On failure the text gets one repair, forbidden controls and references to them turning into
    // spaces, and is checked again before the second and last parse.
    if (!parsed) {
        repair_xml_controls(text);
        KARVEL_TRY(preflight_xml_depth(text, MAX_XML_DEPTH));
        parsed = XmlTree::parse(text, options);
        // A second failure returns the parser's own message.
        if (!parsed) return fail(std::move(parsed.error().message));
    }
    // Node handles point at the tree: it stays where it is from here on.
    const XmlTree& tree = *parsed;
    // The built tree is checked for depth as well as the text.
    KARVEL_TRY(validate_xml_depth(tree, MAX_XML_DEPTH));

    std::optional<std::string_view> packet_header;
    // Also records the latest xpacket processing instruction passed before the root, which
    // read_record needs for the header flags.
    const auto rdf = find_xmp_root(tree.root(), packet_header);
    // A packet with no RDF root is not an error; the result is an empty record.
    if (!rdf) return XmpMetadata{};
    // The CDATA check slices `text` by the root's range, so it must get the same decoded text the
    // tree was parsed from.
    KARVEL_TRY(validate_cdata_usage(*rdf, text));
    KARVEL_TRY(validate_rdf_syntax(*rdf));
    return read_record(*rdf, packet_header, packet);
}

}  // namespace karvel
