"""What page content shows, judged end to end: fonts in use, text languages, nesting."""
import re

import pytest

from karvel import validate_pdf_bytes
from pdf_files import assemble, pdfa_document, stream

UA_PACKET = (
    b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
    b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""'
    b' xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" xmlns:dc="http://purl.org/dc/elements/1.1/">'
    b'<pdfuaid:part>1</pdfuaid:part><dc:title><rdf:Alt><rdf:li xml:lang="x-default">T</rdf:li>'
    b'</rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')


def tagged_paragraph(element_lang):
    """A PDF/UA-1 page whose one paragraph shows text in marked content 0; the catalog has no
    /Lang, the paragraph's element has one when `element_lang`."""
    lang = b" /Lang (en)" if element_lang else b""
    return assemble([
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /MarkInfo << /Marked true >> "
        b"/ViewerPreferences << /DisplayDocTitle true >> /StructTreeRoot 6 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 9 0 R >> >> /Contents 5 0 R /StructParents 0 >>",
        stream(b"/Type /Metadata /Subtype /XML", UA_PACKET),
        stream(b"", b"/P <</MCID 0>> BDC BT /F1 12 Tf 10 10 Td (Hi) Tj ET EMC"),
        b"<< /Type /StructTreeRoot /K 7 0 R /ParentTree 8 0 R >>",
        b"<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K 0" + lang + b" >>",
        b"<< /Nums [0 [7 0 R]] >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ], version="1.7")


def with_resources(content, resources, extra=()):
    """The PDF/A-1b document whose page shows `content` with `resources`; `extra` objects
    follow as 6 on."""
    document = pdfa_document(page_content=content).replace(b"/Resources << >>", resources)
    body, _, _ = document.rpartition(b"xref")
    return rebuild(body, list(extra))


def with_font(content):
    """The PDF/A-1b document whose page shows `content` with the unembedded TrueType font 6 0."""
    font = b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 32 " \
           b"/Widths [250] /FontDescriptor 7 0 R >>"
    descriptor = b"<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 0 1000 1000] " \
                 b"/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"
    return with_resources(content, b"/Resources << /Font << /F1 6 0 R >> >>", [font, descriptor])


def rebuild(body, extra):
    """`body` (objects 1 to 5) with `extra` appended as objects 6 on, and a new table."""
    objects = [m.group(1) for m in re.finditer(rb"\d+ 0 obj\n(.*?)\nendobj", body, re.S)]
    return assemble(objects + extra)


@pytest.mark.parametrize("document, profile, expected", [
    # The element's /Lang covers its text; without it (and no catalog /Lang) the text has none.
    (tagged_paragraph(True), "ua1", {"PDFUA1-FONT-EMBEDDING-001"}),
    (tagged_paragraph(False), "ua1", {"PDFUA1-FONT-EMBEDDING-001", "PDFUA1-TEXT-LANGUAGE-001"}),
    # A visible unembedded font; shown only in mode 3 (invisible) it needs no program. The text
    # is in the initial DeviceGray, and the document has no output intent.
    (with_font(b"BT /F1 12 Tf ( ) Tj ET"), "1b",
     {"PDFA1B-DEVICE-GRAY-001", "PDFA1B-FONT-EMBEDDING-001"}),
    (with_font(b"BT 3 Tr /F1 12 Tf ( ) Tj ET"), "1b", {"PDFA1B-DEVICE-GRAY-001"}),
    (pdfa_document(page_content=b"q " * 30 + b"Q " * 30), "1b",
     {"PDFA1B-GRAPHICS-STATE-NESTING-001"}),
])
def test_rules_of_page_content(document, profile, expected):
    report = validate_pdf_bytes(document, profile=profile)
    assert {failure.rule_id for failure in report.failures} == expected, str(report)


def test_unembedded_font_message():
    report = validate_pdf_bytes(with_font(b"BT /F1 12 Tf ( ) Tj ET"), profile="1b")
    messages = {failure.rule_id: failure.message for failure in report.failures}
    assert messages["PDFA1B-FONT-EMBEDDING-001"] == "font program is not embedded for font object 6 0"


def test_device_rgb_without_an_output_intent():
    report = validate_pdf_bytes(with_resources(b"1 0 0 rg 0 0 10 10 re f", b"/Resources << >>"),
                                profile="1b")
    assert [(failure.rule_id, failure.message) for failure in report.failures] == [
        ("PDFA1B-DEVICE-RGB-001",
         "DeviceRGB is selected in page 1/DefaultRGB, but the PDF/A-1 output colour space is None")]


@pytest.mark.parametrize("profile, blend_mode_rule", [("1b", True), ("2b", False)])
def test_used_graphics_state(profile, blend_mode_rule):
    resources = (b"/Resources << /ExtGState << /GS0 << /Type /ExtGState /BM /Multiply "
                 b"/TR /Identity >> >> >>")
    report = validate_pdf_bytes(with_resources(b"/GS0 gs", resources), profile=profile)
    found = {failure.rule_id: failure.message for failure in report.failures}
    prefix = "PDFA%sB-" % profile[0]
    assert found[prefix + "EXTGSTATE-TR-001"] == "used ExtGState dictionary contains /TR"
    assert (prefix + "EXTGSTATE-BLEND-MODE-001" in found) == blend_mode_rule
