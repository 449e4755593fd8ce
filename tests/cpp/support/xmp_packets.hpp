// XMP packets for tests: the usual wrapper around the contents of rdf:RDF.
#pragma once

#include <string>
#include <string_view>

namespace karvel::test {

// `rdf_contents` inside rdf:RDF, inside x:xmpmeta, between the packet header and trailer. The
// rdf:RDF element declares the prefixes rdf, dc, dc11 (the legacy Dublin Core URI), pdfaid,
// pdfuaid, pdf, xmp, iX and ex ("urn:ex").
std::string xmp_packet(std::string_view rdf_contents);

// `properties` inside one rdf:Description with an empty rdf:about.
std::string xmp_description(std::string_view properties);

}  // namespace karvel::test
