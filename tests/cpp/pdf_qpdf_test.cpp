// Files written by an independent writer (the qpdf command-line tool, run at test time) load
// with the same objects as the file they were made from: object streams, linearization and
// the standard security handler's revisions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "karvel/platform/pdf/document.hpp"
#include "pdf_builder.hpp"
#include "pdf_fixtures.hpp"
#include "paths.hpp"
#include "temporary_directory.hpp"

namespace karvel::pdf {
namespace {

namespace fs = std::filesystem;
using test::TemporaryDirectory;

// A page with compressed content and a font, a metadata stream and an Info dictionary with
// literal and hexadecimal strings.
std::string source_document() {
    // Seven objects: object 4 holds deflated page content, and object 6 holds strings written in
    // several forms (escaped literal, hexadecimal, octal-escaped bytes, empty), so a rewrite has
    // to carry both filtered data and every string form.
    test::PdfBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R /Lang (en-GB) >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612.5 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>")
        .stream(4, "/Filter /FlateDecode",
                test::deflate_bytes("BT /F1 12 Tf 72 700 Td (Hello, world) Tj ET"))
        .object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [250 -1.5 null] >>")
        .object(6,
                "<< /Title (A title \\(with parentheses\\)) /Author <416C696365> "
                "/Keywords (\\376\\377\\000A) /Flag true /Empty () >>")
        .stream(7, "/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>")
        .trailer("/Root 1 0 R /Info 6 0 R");
    return builder.build();
}

// Loads from memory with the given password, or none by default. A failed load is recorded as a
// test failure and yields a default-constructed ParsedDocument, so the caller's comparisons still
// run and report rather than crash.
ParsedDocument load_bytes(const std::string& bytes, std::optional<std::string> password = {}) {
    PdfLoadOptions options;
    options.password = std::move(password);
    auto document = ParsedDocument::load_from_memory(std::string_view(bytes), options);
    EXPECT_TRUE(document.has_value()) << document.error().message();
    return document ? std::move(document).value() : ParsedDocument();
}

// Walks the values reachable from `a` and `b` side by side. Object numbers may differ between
// the two files but must correspond one to one. Stream data is compared decoded; the entries a
// writer may change on its own (a stream's /Length and filters, the catalog's /Extensions)
// are left out. Strings compare by bytes, and by form when `forms` is set (an encrypted file's
// strings are written in whatever form suits their encrypted bytes).
std::string graph_difference(const ParsedDocument& left, const PdfObject& a,
                             const ParsedDocument& right, const PdfObject& b, bool forms) {
    // One pair of values still to compare, with the path of keys and indices that led to it. The
    // path ends up in messages such as "/Root/Pages/Kids[0]/Contents: stream data differ".
    struct Pending {
        const PdfObject* a;
        const PdfObject* b;
        std::string path;
    };
    // An explicit stack rather than recursion, so deep or cyclic graphs (a page's /Parent points
    // back up) cannot overflow the call stack.
    std::vector<Pending> stack = {{&a, &b, ""}};
    // Together the two maps keep references one to one. Once 3 0 R on the left is paired with 9 0
    // R on the right, any later 3 0 R must meet 9 0 R and any 9 0 R must meet 3 0 R.
    std::map<PdfObjectRef, PdfObjectRef> forward;
    std::map<PdfObjectRef, PdfObjectRef> backward;
    // Queues each left entry's pair for later comparison and returns at the first key absent on
    // the right. Counting the non-skipped entries on both sides then catches keys present only on
    // the right without a second lookup loop.
    const auto compare_dictionaries = [&](const PdfDictionary& x, const PdfDictionary& y,
                                          const std::string& path, bool stream) -> std::string {
        // /Extensions is skipped in every dictionary, not only the catalog; /Length, /Filter and
        // /DecodeParms are skipped only in stream dictionaries.
        const auto skipped = [stream](std::string_view key) {
            return key == "Extensions" ||
                   (stream && (key == "Length" || key == "Filter" || key == "DecodeParms"));
        };
        std::size_t counted = 0;
        for (const PdfDictionaryEntry& entry : x) {
            if (skipped(entry.key())) continue;
            ++counted;
            const PdfObject* other = y.get(entry.key());
            if (other == nullptr) return path + "/" + std::string(entry.key()) + ": missing";
            stack.push_back({&entry.value(), other, path + "/" + std::string(entry.key())});
        }
        std::size_t other_count = 0;
        for (const PdfDictionaryEntry& entry : y) other_count += skipped(entry.key()) ? 0 : 1;
        return counted == other_count ? "" : path + ": entry counts differ";
    };
    while (!stack.empty()) {
        const Pending item = stack.back();
        stack.pop_back();
        // A direct value on one side against a reference on the other is a difference. A writer
        // that inlines an indirect object, or makes a direct one indirect, therefore fails here.
        if (item.a->is_reference() != item.b->is_reference()) return item.path + ": reference on one side";
        if (item.a->is_reference()) {
            const PdfObjectRef ra = item.a->reference_value();
            const PdfObjectRef rb = item.b->reference_value();
            const auto f = forward.find(ra);
            const auto g = backward.find(rb);
            // Either reference has been met before: the pair must match both recorded directions
            // exactly. A pair already compared is not walked again, which is also what ends the
            // walk at cycles.
            if (f != forward.end() || g != backward.end()) {
                if (f == forward.end() || g == backward.end() || f->second != rb || g->second != ra)
                    return item.path + ": references do not correspond";
                continue;
            }
            // The pair is recorded before its targets are compared, so a cycle leading back to
            // this reference is accepted by the check above instead of being walked forever.
            forward[ra] = rb;
            backward[rb] = ra;
            const PdfObject* ta = left.object(ra);
            const PdfObject* tb = right.object(rb);
            // A reference whose object neither document holds is reported rather than compared as
            // null.
            if (ta == nullptr || tb == nullptr) return item.path + ": missing object";
            // The target keeps the referring path, because object numbers differ between the files
            // and would make messages meaningless.
            stack.push_back({ta, tb, item.path});
            continue;
        }
        // Kinds are compared only after references are resolved, so "3 0 R" against an inline
        // dictionary never reaches this point.
        if (item.a->kind() != item.b->kind()) return item.path + ": kinds differ";
        switch (item.a->kind()) {
            case PdfObjectKind::Array: {
                const auto x = item.a->array_items();
                const auto y = item.b->array_items();
                // Sizes are checked before any element is queued, so the index loop never reads
                // past the shorter array.
                if (x.size() != y.size()) return item.path + ": array sizes differ";
                for (std::size_t i = 0; i < x.size(); ++i)
                    stack.push_back({&x[i], &y[i], item.path + "[" + std::to_string(i) + "]"});
                break;
            }
            case PdfObjectKind::Dictionary: {
                const std::string why = compare_dictionaries(item.a->dictionary_value(),
                                                             item.b->dictionary_value(), item.path, false);
                if (!why.empty()) return why;
                break;
            }
            case PdfObjectKind::Stream: {
                const PdfStream& x = item.a->stream_value();
                const PdfStream& y = item.b->stream_value();
                const std::string why =
                    compare_dictionaries(x.dictionary(), y.dictionary(), item.path, true);
                if (!why.empty()) return why;
                // Both sides decode with a 1 << 20 byte limit, so data compares after filters (and
                // after decryption) regardless of how each writer encoded it. A failure on either
                // side counts as a difference.
                const auto dx = x.decode_with_limit(1 << 20);
                const auto dy = y.decode_with_limit(1 << 20);
                if (!dx || !dy) return item.path + ": stream does not decode";
                if (*dx != *dy) return item.path + ": stream data differ";
                break;
            }
            case PdfObjectKind::String:
                // string_form is consulted only when `forms` is set, so an encrypted variant may
                // write a literal string as hexadecimal without failing.
                if (item.a->string_bytes() != item.b->string_bytes() ||
                    (forms && item.a->string_form() != item.b->string_form()))
                    return item.path + ": strings differ";
                break;
            default:
                // Numbers, names, booleans and null fall through to the object's own equality.
                if (!(*item.a == *item.b)) return item.path + ": values differ";
        }
    }
    return "";
}

std::string document_difference(const ParsedDocument& left, const ParsedDocument& right,
                                bool forms) {
    // Only the graphs reachable from /Root and /Info are compared; other trailer entries such as
    // /ID, /Size or /Encrypt are not. Each key gets a fresh walk with fresh maps, so an object
    // shared by both graphs is paired separately in each.
    for (const char* key : {"Root", "Info"}) {
        const PdfObject* a = left.trailer().get(key);
        const PdfObject* b = right.trailer().get(key);
        if (a == nullptr || b == nullptr) return std::string("trailer /") + key + " missing";
        const std::string why = graph_difference(left, *a, right, *b, forms);
        if (!why.empty()) return std::string("/") + key + why;
    }
    return "";
}

// One qpdf invocation to test. `arguments` goes verbatim into the shell command; `kind` is the
// cross-reference form the output is expected to load with.
struct WriterCase {
    const char* name;
    const char* arguments;
    bool encrypted;
    int revision;  // expected /R when encrypted
    CrossReferenceKind kind = CrossReferenceKind::Table;
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

class QpdfWritten : public testing::TestWithParam<WriterCase> {
protected:
    // Runs qpdf on the source document; the output's bytes.
    std::string write(const std::string& arguments) {
        // in.pdf is rewritten on every call, so each call starts from the same source, and qpdf
        // overwrites out.pdf. The result must be read before the next write().
        const fs::path in = directory_.path() / "in.pdf";
        const fs::path out = directory_.path() / "out.pdf";
        std::ofstream(in, std::ios::binary) << source_document();
        const std::string command = "qpdf " + arguments + " " + in.string() + " " + out.string() +
                                    " >" + (directory_.path() / "log").string() + " 2>&1";
        // qpdf's output goes to the log, which is printed alongside the command only when the
        // status is nonzero.
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << command << "\n"
                             << test::read_file_bytes((directory_.path() / "log").string());
        return test::read_file_bytes(out.string());
    }

    // The source as the same writer writes it plainly: the reference for every variant.
    ParsedDocument plain() { return load_bytes(write("")); }

    // Each test gets its own directory; the tests assert its path is not empty before writing.
    TemporaryDirectory directory_;
};

TEST_P(QpdfWritten, LoadsWithTheSameObjects) {
    const WriterCase& c = GetParam();
    ASSERT_FALSE(directory_.path().empty());
    // The variant's bytes are read into memory first, so plain(), which overwrites out.pdf, cannot
    // change them.
    const std::string written = write(c.arguments);
    ASSERT_FALSE(written.empty());
    const ParsedDocument source = plain();
    const ParsedDocument document = load_bytes(written);
    EXPECT_EQ(document.cross_reference_kind(), c.kind);
    // String forms are compared only for unencrypted variants; see graph_difference.
    EXPECT_EQ(document_difference(source, document, !c.encrypted), "");
    EXPECT_EQ(document.was_encrypted(), c.encrypted);
    // Once decrypted, the trailer no longer names the encryption dictionary.
    EXPECT_FALSE(document.trailer().contains("Encrypt"));
    if (c.encrypted) {
        const DecryptionState* state = document.decryption();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->revision, c.revision);
        const PdfDictionary* dictionary = document.encryption_dictionary();
        ASSERT_NE(dictionary, nullptr);
        // The /P entry of the stored dictionary must match the permissions held by the decryption
        // state.
        EXPECT_EQ(dictionary->get("P")->as_integer(), state->permissions);
        ASSERT_TRUE(state->dictionary_id.has_value());
        // Compares pointers: the dictionary returned by encryption_dictionary must be the very one
        // stored under the object number the state records.
        EXPECT_EQ(document.object(*state->dictionary_id)->as_dictionary(), dictionary);
    } else {
        EXPECT_EQ(document.decryption(), nullptr);
        EXPECT_EQ(document.encryption_dictionary(), nullptr);
    }
    // Lenient loading sees the same.
    PdfLoadOptions lenient;
    // Non-strict loading must reach the same objects, whatever other recovery it does.
    lenient.strict = false;
    const auto relaxed = ParsedDocument::load_from_memory(std::string_view(written), lenient);
    ASSERT_TRUE(relaxed.has_value()) << relaxed.error().message();
    EXPECT_EQ(document_difference(source, *relaxed, !c.encrypted), "");
}

// The expected /R values follow the standard security handler: 2 for 40-bit RC4, 3 for 128-bit
// RC4, 4 for AES-128 and 6 for AES-256. The empty user password '' lets the file open without a
// password, and "--" ends qpdf's encryption options so later options apply to writing. Cases that
// leave `kind` unset expect a cross-reference table.
INSTANTIATE_TEST_SUITE_P(
    Writers, QpdfWritten,
    testing::Values(
        WriterCase{"ObjectStreams", "--object-streams=generate", false, 0, CrossReferenceKind::Stream},
        WriterCase{"Linearized", "--linearize", false, 0},
        WriterCase{"Rc4With40BitKey", "--allow-weak-crypto --encrypt '' owner 40 --", true, 2},
        WriterCase{"Rc4With128BitKey", "--allow-weak-crypto --encrypt '' owner 128 --use-aes=n --",
                   true, 3},
        WriterCase{"Aes128", "--encrypt '' owner 128 --use-aes=y --", true, 4},
        WriterCase{"Aes128ClearTextMetadata",
                   "--encrypt '' owner 128 --use-aes=y --cleartext-metadata --", true, 4},
        WriterCase{"Aes256", "--encrypt '' owner 256 --", true, 6},
        WriterCase{"Aes256ObjectStreams", "--encrypt '' owner 256 -- --object-streams=generate",
                   true, 6, CrossReferenceKind::Stream},
        WriterCase{"Aes256Linearized", "--encrypt '' owner 256 -- --linearize", true, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QpdfWritten, UserPasswordKeepsEncryptAndExposesNothingDecrypted) {
    ASSERT_FALSE(directory_.path().empty());
    // A non-empty user password, so loading without it cannot derive the key and the file stays
    // encrypted.
    const std::string written = write("--encrypt secret owner 256 -- --object-streams=generate");
    const ParsedDocument document = load_bytes(written);
    EXPECT_FALSE(document.was_encrypted());
    EXPECT_TRUE(document.trailer().contains("Encrypt"));
    ASSERT_NE(document.encryption_dictionary(), nullptr);
    EXPECT_EQ(document.encryption_dictionary()->get("R")->as_integer(), 6);
    // Objects held in (encrypted) object streams are absent, and no stream is decrypted.
    std::size_t compressed = 0;
    // Compressed entries name objects held inside object streams. Those streams are themselves
    // encrypted, so none of their objects can be read.
    for (const CrossReferenceEntry& entry : document.cross_reference_entries()) {
        if (entry.kind() != CrossReferenceEntryKind::Compressed) continue;
        ++compressed;
        // Objects in object streams always have generation 0, hence the fixed generation in the
        // lookup.
        EXPECT_EQ(document.object({entry.number(), 0}), nullptr) << entry.number();
    }
    // Makes sure the loop above checked something, since qpdf was asked to generate object
    // streams.
    EXPECT_GT(compressed, 0u);
    for (const PdfIndirectObject& object : document.objects()) {
        if (const PdfStream* stream = object.value.as_stream()) {
            const PdfObject* type = stream->dictionary().get("Type");
            // Cross-reference streams are never encrypted and must decode for the file to load at
            // all, so they are excluded.
            if (type != nullptr && type->as_name() == "XRef") continue;
            // Every other stream still holds encrypted bytes and is expected not to decode within
            // the limit.
            EXPECT_FALSE(stream->decode_with_limit(1 << 20).has_value());
        }
    }

    // With the password the same file decrypts.
    const ParsedDocument opened = load_bytes(written, "secret");
    EXPECT_TRUE(opened.was_encrypted());
    // The password-opened file must match the plain rewrite object for object; string forms are
    // ignored because the file was encrypted.
    EXPECT_EQ(document_difference(plain(), opened, false), "");
}

TEST_F(QpdfWritten, LenientRebuildOfAnEncryptedFileDecrypts) {
    ASSERT_FALSE(directory_.path().empty());
    // Computed once before the loop; each write() afterward only replaces out.pdf.
    const ParsedDocument reference = plain();
    for (const char* arguments :
         {"--encrypt '' owner 256 --", "--encrypt '' owner 128 --use-aes=y -- --object-streams=generate"}) {
        std::string written = write(arguments);
        // Without startxref the cross-reference data cannot be found: only a scan helps.
        written.resize(written.rfind("startxref"));
        PdfLoadOptions options;
        options.strict = false;
        const auto document = ParsedDocument::load_from_memory(std::string_view(written), options);
        ASSERT_TRUE(document.has_value()) << arguments << ": " << document.error().message();
        EXPECT_TRUE(document->was_encrypted()) << arguments;
        EXPECT_EQ(document_difference(reference, *document, false), "") << arguments;
    }
}

}  // namespace
}  // namespace karvel::pdf
