/*
 * Rebuilds the object table of a damaged file from scanned object headers, and finds object-stream
 * members the table lacks. rebuild parses every scanned header within the bounds given by the
 * starts and keeps the object written last for each number. It then picks a trailer through
 * find_trailer and gives the loader one normal entry and one loaded value per object.
 * discover_object_streams runs afterwards over those loaded values. It decodes each object stream,
 * highest offset first, and adds compressed entries for numbers that no entry and no earlier
 * stream has claimed.
 */
#include "platform/pdf/reconstruction.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/pdf/lexer.hpp"
#include "platform/pdf/load_syntax.hpp"
#include "platform/pdf/object_loader.hpp"
#include "platform/pdf/object_stream.hpp"

namespace karvel::pdf::internal {

namespace {

// The trailer of a rebuilt file: the last trailer dictionary that names a catalog, else the
// last one at all, else the newest cross-reference stream's dictionary, else one made for the
// last catalog.
Result<const PdfDictionary*, LoadError> find_trailer(ObjectLoader& loader,
                                                     const std::vector<Indirect>& objects,
                                                     CrossReferenceKind& kind) {
    const std::string_view input = loader.input();
    ObjectParser parser(input, loader.arena(), ParserSettings{loader.strict(), false, false});
    const PdfDictionary* fallback = nullptr;
    std::size_t search = input.size();
    // Searching backward from the end for at most 64 "trailer" matches tries the last written
    // trailer first.
    for (int attempts = 0; attempts < 64 && search > 0; ++attempts) {
        // Starting at search - 1 finds only matches strictly before the previous one.
        const std::size_t at = input.rfind("trailer", search - 1);
        if (at == std::string_view::npos) break;
        search = at;
        // When keyword_at rejects the match, the next earlier match is tried.
        if (!keyword_at(input, at, "trailer")) continue;
        // Parsing starts just after the seven letters of "trailer" and stops at the next object
        // start, so a broken dictionary cannot swallow the objects after it.
        parser.reset(input.substr(0, loader.starts().next(at, input.size())), at + 7);
        auto value = parser.parse_value();
        if (!value || !value->is_dictionary()) continue;
        if (value->dictionary_value().contains("Root")) return &value->dictionary_value();
        // Matches are visited from the end, so the fallback is the last written dictionary without
        // /Root.
        if (fallback == nullptr) fallback = &value->dictionary_value();
    }
    if (fallback != nullptr) return fallback;
    // A cross-reference stream's dictionary, the one written last.
    const Indirect* newest = nullptr;
    for (const Indirect& object : objects) {
        const PdfStream* stream = object.value.as_stream();
        if (stream == nullptr) continue;
        const PdfObject* type = stream->dictionary().get("Type");
        // Here end holds each object's position, as rebuild stores it, so the largest end is the
        // stream written last.
        if (type != nullptr && type->as_name() == std::optional<std::string_view>("XRef") &&
            (newest == nullptr || object.end > newest->end))
            newest = &object;
    }
    if (newest != nullptr) {
        kind = CrossReferenceKind::Stream;
        return &newest->value.stream_value().dictionary();
    }
    // Only a catalog: a trailer that names it.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        const PdfDictionary* dictionary = it->value.as_dictionary();
        if (dictionary == nullptr) continue;
        const PdfObject* type = dictionary->get("Type");
        if (type != nullptr && type->as_name() == std::optional<std::string_view>("Catalog")) {
            // objects is sorted by number, so back() has the highest number. Objects numbered up
            // to 41 give /Size 42, and the 64-bit sum cannot overflow.
            const PdfObject pairs[] = {
                PdfObject::name("Root"), PdfObject::reference(it->id),
                PdfObject::name("Size"),
                PdfObject::integer(std::int64_t{objects.back().id.number} + 1)};
            return parser.make_dictionary(pairs);
        }
    }
    return fail(LoadError(PdfParserErrorKind::Trailer, "no trailer dictionary"));
}

}  // namespace

Result<Reconstruction, LoadError> rebuild(ObjectLoader& loader, std::size_t header) {
    Reconstruction result;
    ObjectStarts& starts = loader.starts();
    starts.scan(loader.input());
    // Cross-reference streams kept while reading the sections are dropped before the objects are
    // parsed again.
    loader.forget_cross_reference_streams();
    std::vector<Indirect> found;
    std::size_t resume = 0;
    for (const ScannedHeader& scanned : starts.headers()) {
        // Headers inside an object already parsed, such as "obj" text in a stream's data, are
        // skipped.
        if (scanned.position < resume) continue;
        // Nothing is decrypted and no indirect /Length is looked up, because no table of entries
        // exists yet.
        auto parsed = loader.parse_indirect(scanned.position,
                                            starts.next(scanned.position, loader.input().size()),
                                            scanned.id, false, false);
        if (!parsed) continue;
        resume = parsed->end;
        found.push_back(*parsed);
        // resume has already taken the real end, so end now holds the header position, which
        // find_trailer and the entries below read.
        found.back().end = scanned.position;  // kept as the position
    }
    // One object per number: the one written last.
    std::stable_sort(found.begin(), found.end(), [](const Indirect& a, const Indirect& b) {
        return a.id.number < b.id.number;
    });
    std::vector<Indirect> objects;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i + 1 < found.size() && found[i + 1].id.number == found[i].id.number) continue;
        objects.push_back(found[i]);
    }
    KARVEL_TRY_ASSIGN(result.trailer, find_trailer(loader, objects, result.kind));
    std::vector<CrossReferenceEntry> entries;
    for (const Indirect& object : objects) {
        const std::size_t position = object.end;
        entries.push_back(CrossReferenceEntry::normal(
            object.id.number, object.id.generation,
            position >= header ? position - header : position));
    }
    loader.set_entries(std::move(entries));
    // objects is ascending with one object per number, as set_entries requires, so slot i matches
    // objects[i].
    for (std::size_t i = 0; i < objects.size(); ++i) loader.set_loaded(i, objects[i].value);
    return result;
}

Result<void, LoadError> discover_object_streams(ObjectLoader& loader) {
    const std::span<const CrossReferenceEntry> entries = loader.entries();
    std::vector<std::size_t> containers;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PdfObject* value = loader.loaded(i);
        const PdfStream* stream = value != nullptr ? value->as_stream() : nullptr;
        if (stream == nullptr) continue;
        const PdfObject* type = stream->dictionary().get("Type");
        if (type != nullptr && type->as_name() == std::optional<std::string_view>("ObjStm"))
            containers.push_back(i);
    }
    // Nothing is done when there are no object streams or when the loader cannot decrypt.
    if (containers.empty() || loader.undecryptable()) return {};
    // Highest offset first, so a number found in several streams goes to the one written last.
    std::sort(containers.begin(), containers.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].offset() > entries[b].offset();
    });
    std::vector<CrossReferenceEntry> added;
    std::vector<PdfObject> values;
    std::unordered_set<std::uint32_t> claimed;
    for (std::size_t index : containers) {
        const PdfStream& stream = loader.loaded(index)->stream_value();
        // Decoding counts against the loader's decode budget. A fatal error aborts, and any other
        // error skips this stream.
        auto decoded = loader.decode(stream, StreamSubject::UnnumberedObjectStream);
        if (!decoded) {
            if (decoded.error().is_fatal()) return fail(std::move(decoded).error());
            continue;
        }
        const PdfObject* count = stream.dictionary().get("N");
        const PdfObject* first = stream.dictionary().get("First");
        // Lenient mode: a malformed header pair ends the header instead of failing it.
        ObjectStream objects(std::move(decoded).value(), false, loader.arena());
        if (count == nullptr || first == nullptr || !count->is_integer() || !first->is_integer() ||
            !objects.read_header(count->integer_value(), first->integer_value()))
            continue;
        for (std::size_t k = 0; k < objects.size(); ++k) {
            const std::uint32_t number = objects.number(k);
            // Numbers that already have an entry keep it, and claimed stops a later stream from
            // adding a number twice.
            if (loader.entry_index(number) != NONE || !claimed.insert(number).second) continue;
            auto value = objects.value(k);
            // The number stays claimed even when its value fails to parse, so older streams do not
            // supply it.
            if (!value) continue;
            // The entry records the container's object number and the member index k.
            added.push_back(CrossReferenceEntry::compressed(number, entries[index].number(),
                                                            static_cast<std::uint32_t>(k)));
            values.push_back(*value);
        }
    }
    if (added.empty()) return {};
    loader.add_loaded(added, values);
    return {};
}

}  // namespace karvel::pdf::internal
