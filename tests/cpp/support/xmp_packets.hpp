// XMP packets for tests: the usual wrapper around the contents of rdf:RDF.
#pragma once

#include <string>
#include <string_view>

#include "karvel/platform/result.hpp"
#include "karvel/platform/xml/xml_tree.hpp"

namespace karvel::test {

// `rdf_contents` inside rdf:RDF, inside x:xmpmeta, between the packet header and trailer. The
// rdf:RDF element declares the prefixes rdf, dc, dc11 (the legacy Dublin Core URI), pdfaid,
// pdfuaid, pdf, xmp, iX and ex ("urn:ex").
std::string xmp_packet(std::string_view rdf_contents);

// `properties` inside one rdf:Description with an empty rdf:about.
std::string xmp_description(std::string_view properties);

// Property elements parsed inside a wrapper element that binds the prefixes rdf, ex ("urn:ex"),
// f ("urn:f"), dc, and stRef, stEvt and stDim (the resource reference, resource event and
// dimensions structures).
struct PropertyPacket {
    explicit PropertyPacket(const std::string& properties);

    // The first property element (a failure is recorded when there is none).
    xml::XmlNode first_element() const;

    std::string text;
    Result<xml::XmlTree, xml::XmlParseError> tree;
};

}  // namespace karvel::test
