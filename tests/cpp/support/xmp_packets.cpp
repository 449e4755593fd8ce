/*
 * Builds XMP text for tests. xmp_packet wraps RDF contents in a fixed header, x:xmpmeta, a
 * prefix-declaring rdf:RDF and trailer, and xmp_description first wraps properties in one
 * rdf:Description. PropertyPacket wraps property elements in a prefix-binding `w` element and
 * parses that text once at construction, keeping both so failures can show the source.
 */
#include "xmp_packets.hpp"

#include <gtest/gtest.h>

namespace karvel::test {

std::string xmp_packet(std::string_view rdf_contents) {
    std::string packet =
        "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
        " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:dc11='http://purl.org/dc/1.1/'"
        " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
        " xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'"
        " xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
        " xmlns:iX='http://ns.adobe.com/iX/1.0/' xmlns:ex='urn:ex'>\n";
    packet.append(rdf_contents);
    packet.append("\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>");
    return packet;
}

std::string xmp_description(std::string_view properties) {
    std::string description = "<rdf:Description rdf:about=''>";
    description.append(properties);
    description.append("</rdf:Description>");
    return xmp_packet(description);
}

// `text` is declared before `tree`, so it is built first and `tree` parses the finished string;
// reordering the two fields would break this.
PropertyPacket::PropertyPacket(const std::string& properties)
    : text("<w xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns:ex='urn:ex'"
           " xmlns:f='urn:f' xmlns:dc='http://purl.org/dc/elements/1.1/'"
           " xmlns:stRef='http://ns.adobe.com/xap/1.0/sType/ResourceRef#'"
           " xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'"
           " xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'>" +
           properties + "</w>"),
      tree(xml::XmlTree::parse(text)) {}

xml::XmlNode PropertyPacket::first_element() const {
    EXPECT_TRUE(tree) << text;
    // Non-element children, such as whitespace text between properties, are passed over.
    for (const xml::XmlNode child : tree->root().first_child()->children()) {
        if (child.is_element()) return child;
    }
    ADD_FAILURE() << "no property element in " << text;
    // The root is returned only so the function has a value after the failure is recorded.
    return tree->root();
}

}  // namespace karvel::test
