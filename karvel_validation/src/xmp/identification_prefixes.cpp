/*
 * Checks that the PDF/A and PDF/UA identification properties of an XMP packet use their expected
 * namespace prefixes, and reports each failure as a test number. Each entry point builds the
 * top-level property list of the RDF root and finds the first property with a given namespace and
 * local name. It then compares that property's prefix as written against the expected one. A
 * property that is absent, or that has no prefix, does not fail. The two inspect functions run a
 * fixed table of local names and return the set of test numbers whose property fails.
 */
#include "karvel/xmp/identification_prefixes.hpp"

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "karvel/xmp/packet_properties.hpp"

namespace karvel {
namespace {

using PrefixTest = std::pair<std::string_view, std::uint8_t>;

// The test numbers are shared with the engine, which maps each to its rule.
constexpr std::array<PrefixTest, 4> PDFAID_TESTS = {{
    {"part", 4}, {"conformance", 5}, {"amd", 6}, {"corr", 7},
}};
// Same local names as the table above without "conformance", numbered from 3 instead of 4.
constexpr std::array<PrefixTest, 3> PDFUAID_TESTS = {{
    {"part", 3}, {"amd", 4}, {"corr", 5},
}};

// Linear scan in list order, so when a property occurs more than once the earliest wins; the
// returned pointer points into the caller's storage and is valid only while that storage lives.
const XmpProperty* first_property(std::span<const XmpProperty> properties,
                                  std::string_view namespace_uri, std::string_view local_name) {
    for (const XmpProperty& property : properties) {
        if (property.namespace_uri() == namespace_uri && property.name() == local_name) {
            return &property;
        }
    }
    return nullptr;
}

// Only a prefix that is present and differs fails, e.g. "a" against "pdfaid"; null or no prefix
// passes.
bool has_wrong_prefix(const XmpProperty* property, std::string_view expected_prefix) {
    if (property == nullptr) return false;
    const auto prefix = property->prefix();
    return prefix && *prefix != expected_prefix;
}

template <std::size_t N>
std::set<std::uint8_t> failed_tests(xml::XmlNode rdf, const std::array<PrefixTest, N>& tests,
                                    std::string_view namespace_uri,
                                    std::string_view expected_prefix) {
    // The list is built once per call and shared by every test in the table.
    const std::vector<XmpProperty> properties = top_level_properties(rdf);
    std::set<std::uint8_t> failed;
    for (const auto& [local_name, test] : tests) {
        // Only the first occurrence of a property is judged.
        if (has_wrong_prefix(first_property(properties, namespace_uri, local_name),
                             expected_prefix)) {
            // A set, so a test number is recorded at most once and the result comes out sorted.
            failed.insert(test);
        }
    }
    return failed;
}

}  // namespace

std::optional<XmpProperty> first_document_property(xml::XmlNode rdf,
                                                   std::string_view namespace_uri,
                                                   std::string_view local_name) {
    const std::vector<XmpProperty> properties = top_level_properties(rdf);
    const XmpProperty* property = first_property(properties, namespace_uri, local_name);
    if (property == nullptr) return std::nullopt;
    // Returned by value because the vector that `property` points into ends with this call.
    return *property;
}

bool identification_property_has_wrong_prefix(xml::XmlNode rdf, std::string_view namespace_uri,
                                              std::string_view local_name,
                                              std::string_view expected_prefix) {
    const std::vector<XmpProperty> properties = top_level_properties(rdf);
    return has_wrong_prefix(first_property(properties, namespace_uri, local_name),
                            expected_prefix);
}

std::set<std::uint8_t> inspect_identification_prefixes(xml::XmlNode rdf) {
    // e.g. a first pdfaid:part written as "x:part" yields {4}; a packet with correct or
    // prefix-less identification yields an empty set.
    return failed_tests(rdf, PDFAID_TESTS, PDFAID_NAMESPACE, "pdfaid");
}

std::set<std::uint8_t> inspect_pdfua_identification_prefixes(xml::XmlNode rdf) {
    return failed_tests(rdf, PDFUAID_TESTS, PDFUAID_NAMESPACE, "pdfuaid");
}

}  // namespace karvel
