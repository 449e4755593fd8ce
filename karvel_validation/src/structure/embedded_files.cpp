/*
 * Checks the files a PDF carries inside it. NameTreeWalk goes through the EmbeddedFiles name tree
 * with a stack of frames. It sends each name value to file_spec::inspect and, for direct
 * specifications with /EF, checks for non-empty /F and /UF strings.
 * collect_associated_file_spec_ids gathers the ids named by /AF entries on the catalog, the pages,
 * their annotations and every indirect object. Its set is the `associated` argument of
 * inspect_embedded_file_specifications. That function scans every indirect object carrying /EF for
 * its names, /AFRelationship, /AF association, stream MIME /Subtype and embedded PDF validity.
 * Findings are appended to DocumentFeatureSummary lists, and any error from a limit ends the
 * current inspection.
 */
#include "structure/embedded_files.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "karvel/document/object_resolution.hpp"
#include "karvel/interactive/file_spec.hpp"

namespace karvel::document_features {
namespace {

// The context label handed to file_spec::inspect for every name value in the tree.
constexpr std::string_view NAME_TREE_CONTEXT = "file specification in the EmbeddedFiles name tree";
// The same message is used by the name-tree pass and by the object scan. Only the object scan's
// findings carry an object id.
constexpr std::string_view MISSING_OR_EMPTY_NAMES =
    "embedded-file specification is missing or has an empty /F or /UF";

// /F and then /UF are non-empty strings; /UF is not read when /F fails.
Result<bool, PdfError> has_both_file_names(const pdf::ParsedDocument& document,
                                           const pdf::PdfDictionary& specification,
                                           const SafetyLimits& limits) {
    KARVEL_TRY_ASSIGN(const bool named, has_non_empty_string_entry(document, specification, "F",
                                                                   limits.max_reference_depth));
    if (!named) return false;
    return has_non_empty_string_entry(document, specification, "UF", limits.max_reference_depth);
}

// One use of the walk covers one tree. frames_ holds the nodes whose kids are still pending,
// on_path_ holds the ids of the referenced nodes from the root to the current one, and steps_
// counts nodes and name pairs against max_object_count.
class NameTreeWalk {
public:
    // The two demand flags are fixed here. Document, limits and summary are held by reference, so
    // they must outlive the walk.
    NameTreeWalk(const pdf::ParsedDocument& document, const SafetyLimits& limits,
                 FeatureDemand demand, DocumentFeatureSummary& summary)
        : document_(document), limits_(limits), summary_(summary),
          inspect_file_specs_(demand.contains(FeatureDemand::NAME_TREE_FILE_SPECS)),
          inspect_file_names_(demand.contains(FeatureDemand::NAME_TREE_FILE_NAMES)) {}

    // Kids are walked from a stack of frames, so the tree's depth never grows the call stack.
    Result<void, PdfError> walk(const pdf::PdfObject& root) {
        // The root is at depth 0. If it has no /Kids array, no frame is pushed and the loop never
        // runs, but enter has already inspected the root's /Names.
        KARVEL_TRY_ASSIGN(std::optional<Frame> frame, enter(root, 0));
        if (frame) frames_.push_back(*frame);
        while (!frames_.empty()) {
            Frame& top = frames_.back();
            // All kids of this node are done, so it leaves the path. A later branch may reach the
            // same node again without that counting as a cycle.
            if (top.next == top.kids.size()) {
                if (top.id) on_path_.erase(*top.id);
                frames_.pop_back();
                continue;
            }
            // The kid is copied and `next` advanced before enter runs. The push that follows may
            // reallocate frames_, after which `top` must not be used.
            const pdf::PdfObject kid = top.kids[top.next++];
            KARVEL_TRY_ASSIGN(frame, enter(kid, top.depth + 1));
            if (frame) frames_.push_back(*frame);
        }
        return {};
    }

private:
    // A node whose kids are being walked. `kids` are its /Kids items, `next` is the index of the
    // kid to enter next, and each kid is entered at `depth` + 1.
    struct Frame {
        std::span<const pdf::PdfObject> kids;
        std::size_t next = 0;
        std::size_t depth = 0;
        // The node's id while it is on the path.
        std::optional<PdfObjectId> id;
    };

    // Nodes and name pairs share one budget: a leaf reached along many branches costs its pairs
    // each time.
    Result<void, PdfError> charge() {
        // Pre-increment means the limit itself is allowed. With max_object_count 100, the 101st
        // node or pair fails, and the error reports 101.
        if (++steps_ > limits_.max_object_count) {
            return fail(PdfError::TooManyObjects{steps_, limits_.max_object_count});
        }
        return {};
    }

    // Examines one node; its kids, when it has any, come back as the frame to walk next.
    Result<std::optional<Frame>, PdfError> enter(const pdf::PdfObject& node, std::size_t depth) {
        // Depth equal to max_reference_depth is still walked; one level more fails.
        if (depth > limits_.max_reference_depth) {
            return fail(PdfError::ReferenceDepth{limits_.max_reference_depth});
        }
        KARVEL_TRY(charge());
        // A node written directly has no id and cannot be tracked on the path. Only referenced
        // nodes can be caught looping.
        const std::optional<PdfObjectId> id = reference_id(node);
        if (id && !on_path_.insert(*id).second) {
            // A loop back to a node on the current path is reported with the same ReferenceDepth
            // error as a tree that is too deep.
            return fail(PdfError::ReferenceDepth{limits_.max_reference_depth});
        }
        KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                          resolve_optional(document_, node, limits_.max_reference_depth));
        // A node that does not resolve, or is not dictionary-based, is skipped without an error.
        const pdf::PdfDictionary* dictionary = resolved ? dictionary_based(*resolved) : nullptr;
        if (dictionary != nullptr) {
            // /Names is read before /Kids, so a node carrying both has its pairs charged before
            // its kids are entered.
            KARVEL_TRY(inspect_names(*dictionary));
            KARVEL_TRY_ASSIGN(const pdf::PdfObject* kids,
                              resolved_entry(document_, *dictionary, "Kids",
                                             limits_.max_reference_depth));
            if (kids != nullptr) {
                if (const auto elements = object_as_array(*kids)) {
                    // The id stays in on_path_ for as long as this frame is on the stack. walk
                    // erases it when the frame is popped.
                    return std::optional<Frame>(Frame{*elements, 0, depth, id});
                }
            }
        }
        // A node without a /Kids array is a leaf, so it leaves the path at once.
        if (id) on_path_.erase(*id);
        return std::optional<Frame>();
    }

    // The values of the /Names pairs; the keys are not read.
    Result<void, PdfError> inspect_names(const pdf::PdfDictionary& node) {
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* names,
                          resolved_entry(document_, node, "Names", limits_.max_reference_depth));
        // A missing or non-array /Names is not an error; the node simply has no pairs.
        const auto pairs = names ? object_as_array(*names) : std::nullopt;
        if (!pairs) return {};
        // Odd positions hold the values. For an array of 5 items, positions 1 and 3 are read and
        // the trailing unpaired key at 4 is ignored.
        for (std::size_t i = 1; i < pairs->size(); i += 2) {
            // Each pair is charged even when neither demand flag is set.
            KARVEL_TRY(charge());
            const pdf::PdfObject& value = (*pairs)[i];
            // An indirect specification is judged by the scan of every object, under its id.
            if (inspect_file_names_ && !value.is_reference()) {
                KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                                  resolve_optional(document_, value, limits_.max_reference_depth));
                const pdf::PdfDictionary* specification =
                    resolved ? dictionary_based(*resolved) : nullptr;
                // Only a specification with /EF is held to the /F and /UF rule; others pass here.
                if (specification != nullptr && contains_key(*specification, "EF")) {
                    KARVEL_TRY_ASSIGN(const bool named,
                                      has_both_file_names(document_, *specification, limits_));
                    if (!named) {
                        // A direct value has no object id, so the finding carries none.
                        summary_.file_specs_missing_or_empty_f_or_uf.push_back(
                            {std::nullopt, std::string(MISSING_OR_EMPTY_NAMES)});
                    }
                }
            }
            // Unlike the names check, file_spec::inspect receives every value as written,
            // references included.
            if (inspect_file_specs_) {
                KARVEL_TRY_ASSIGN(std::optional<RuleFailure> embedded,
                                  file_spec::inspect(document_, value, limits_, NAME_TREE_CONTEXT));
                if (embedded) summary_.file_specs_with_embedded_files.push_back(std::move(*embedded));
            }
        }
        return {};
    }

    const pdf::ParsedDocument& document_;
    const SafetyLimits& limits_;
    DocumentFeatureSummary& summary_;
    // From NAME_TREE_FILE_SPECS: values go to file_spec::inspect.
    const bool inspect_file_specs_;
    // From NAME_TREE_FILE_NAMES: direct /EF specifications are checked for /F and /UF.
    const bool inspect_file_names_;
    std::vector<Frame> frames_;
    // Ids of the referenced nodes on the current root-to-node path. A node reached along two
    // branches is therefore walked twice rather than rejected.
    std::set<PdfObjectId> on_path_;
    // One counter for the whole walk, shared by nodes and name pairs.
    std::uint64_t steps_ = 0;
};

// Adds the ids that one /AF value names: its own when it is a reference, and those of the
// references of the array it resolves to (nested arrays are not entered).
Result<void, PdfError> collect_associated(const pdf::ParsedDocument& document,
                                          const pdf::PdfObject* value, const SafetyLimits& limits,
                                          std::set<PdfObjectId>& associated) {
    if (value == nullptr) return {};
    // When the /AF value is a reference, its own id is added as well. A referenced array therefore
    // puts the array object's id into the set next to the ids it lists.
    if (const auto id = reference_id(*value)) associated.insert(*id);
    KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> resolved,
                      resolve_optional(document, *value, limits.max_reference_depth));
    const auto elements = resolved ? object_as_array(*resolved) : std::nullopt;
    // An /AF value that is neither an array nor resolves to one adds only its own reference id, if
    // it has one.
    if (!elements) return {};
    for (const pdf::PdfObject& element : *elements) {
        // Direct dictionaries in the array have no id and add nothing.
        if (const auto id = reference_id(element)) associated.insert(*id);
    }
    return {};
}

// Decoded data that begins as a PDF file does, judged by a run of its own.
Result<bool, PdfError> is_valid_embedded_pdf(const pdf::PdfObject& entry,
                                             const SafetyLimits& limits,
                                             const EmbeddedPdfValidator& validate_embedded_pdf) {
    // An entry that is not a stream is reported as not valid.
    const pdf::PdfStream* stream = object_as_stream(entry);
    if (stream == nullptr) return false;
    auto decoded = stream->decode_with_limit(limits.max_decoded_stream_size);
    if (!decoded) {
        // Exceeding the decoded size limit stops the whole inspection. Any other decoding failure
        // only marks this file as not valid.
        if (decoded.error().is_decoded_size_limit()) {
            return fail(PdfError::ContentDecodeLimit{limits.max_decoded_stream_size});
        }
        return false;
    }
    // Data without the PDF header is reported as not valid without running the validator.
    if (!decoded->starts_with("%PDF-")) return false;
    return validate_embedded_pdf(*decoded);
}

// Checks the /F and then the /UF stream of one specification's /EF dictionary. Each present entry
// is judged on its own, so a stream named by both keys is checked and may be reported twice, with
// a label naming the key.
Result<void, PdfError> inspect_embedded_file_streams(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& specification,
    std::optional<PdfObjectId> id, const SafetyLimits& limits, FeatureDemand demand,
    const EmbeddedPdfValidator& validate_embedded_pdf, DocumentFeatureSummary& summary) {
    KARVEL_TRY_ASSIGN(const pdf::PdfObject* files,
                      resolved_entry(document, specification, "EF", limits.max_reference_depth));
    const pdf::PdfDictionary* streams = files ? dictionary_based(*files) : nullptr;
    // A missing or non-dictionary /EF reports nothing here.
    if (streams == nullptr) return {};
    for (const std::string_view key : {std::string_view("F"), std::string_view("UF")}) {
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* entry,
                          resolved_entry(document, *streams, key, limits.max_reference_depth));
        if (entry == nullptr) continue;
        const std::string stream_label = "embedded-file stream /" + std::string(key);
        // This is only reached under EMBEDDED_FILE_STREAMS, so the MIME check needs both that flag
        // and ASSOCIATED_FILES.
        if (demand.contains(FeatureDemand::ASSOCIATED_FILES)) {
            const pdf::PdfStream* stream = object_as_stream(*entry);
            const pdf::PdfObject* subtype =
                stream ? stream->dictionary().get("Subtype") : nullptr;
            const auto mime = subtype ? object_as_name(*subtype) : std::nullopt;
            // A non-stream entry, a missing /Subtype or a /Subtype that is not a name all count as
            // having no valid MIME type.
            if (!mime || !is_mime_type(*mime)) {
                summary.embedded_files_with_invalid_mime.push_back(
                    {id, stream_label + " has no valid MIME /Subtype"});
            }
        }
        // An empty validator turns the PDF/A check off even when it is demanded.
        if (demand.contains(FeatureDemand::EMBEDDED_PDFA_VALIDATION) && validate_embedded_pdf) {
            KARVEL_TRY_ASSIGN(const bool valid,
                              is_valid_embedded_pdf(*entry, limits, validate_embedded_pdf));
            if (!valid) {
                summary.embedded_files_not_pdfa.push_back(
                    {id, stream_label + " is not a valid PDF/A-1 or PDF/A-2 document"});
            }
        }
    }
    return {};
}

// ASCII letters, digits and "+", "-", "." and "_". Any other byte, a second "/" included, makes
// is_mime_type fail.
bool is_mime_token_byte(char byte) noexcept {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '+' || byte == '-' || byte == '.' ||
           byte == '_';
}

}  // namespace

Result<void, PdfError> inspect_embedded_files_name_tree(const pdf::ParsedDocument& document,
                                                        const pdf::PdfObject& root,
                                                        const SafetyLimits& limits,
                                                        FeatureDemand demand,
                                                        DocumentFeatureSummary& summary) {
    // Each call builds a fresh walk, so no path, frames or budget carry over between trees.
    return NameTreeWalk(document, limits, demand, summary).walk(root);
}

Result<std::set<PdfObjectId>, PdfError> collect_associated_file_spec_ids(
    const pdf::ParsedDocument& document, const pdf::PdfDictionary& catalog,
    std::span<const PageEntry> pages, const SafetyLimits& limits) {
    std::set<PdfObjectId> associated;
    // The catalog's /AF is read as written; collect_associated resolves it.
    KARVEL_TRY(collect_associated(document, catalog.get("AF"), limits, associated));
    for (const PageEntry& entry : pages) {
        // Pages that do not resolve to a dictionary are skipped.
        const pdf::PdfDictionary* page = entry.resolve(document);
        if (page == nullptr) continue;
        KARVEL_TRY(collect_associated(document, page->get("AF"), limits, associated));
        KARVEL_TRY_ASSIGN(const pdf::PdfObject* annots,
                          resolved_entry(document, *page, "Annots", limits.max_reference_depth));
        const auto annotations = annots ? object_as_array(*annots) : std::nullopt;
        if (!annotations) continue;
        // Annotations written directly inside /Annots are reached here; the scan of indirect
        // objects below does not see them.
        for (const pdf::PdfObject& element : *annotations) {
            KARVEL_TRY_ASSIGN(const std::optional<pdf::PdfObject> annotation,
                              resolve_optional(document, element, limits.max_reference_depth));
            const pdf::PdfDictionary* dictionary =
                annotation ? dictionary_based(*annotation) : nullptr;
            if (dictionary == nullptr) continue;
            KARVEL_TRY(collect_associated(document, dictionary->get("AF"), limits, associated));
        }
    }
    // Every indirect dictionary-based object contributes its /AF as well, whatever its type.
    for (const pdf::PdfIndirectObject& object : document.objects()) {
        const pdf::PdfDictionary* dictionary = dictionary_based(object.value);
        if (dictionary == nullptr) continue;
        KARVEL_TRY(collect_associated(document, dictionary->get("AF"), limits, associated));
    }
    return associated;
}

Result<void, PdfError> inspect_embedded_file_specifications(
    const pdf::ParsedDocument& document, const SafetyLimits& limits, FeatureDemand demand,
    const std::set<PdfObjectId>& associated, const EmbeddedPdfValidator& validate_embedded_pdf,
    DocumentFeatureSummary& summary) {
    // The three demand flags are read once for the whole scan.
    const bool file_streams = demand.contains(FeatureDemand::EMBEDDED_FILE_STREAMS);
    const bool file_names = demand.contains(FeatureDemand::NAME_TREE_FILE_NAMES);
    const bool associated_files = demand.contains(FeatureDemand::ASSOCIATED_FILES);
    for (const pdf::PdfIndirectObject& object : document.objects()) {
        const pdf::PdfDictionary* specification = dictionary_based(object.value);
        // Only indirect objects are scanned. Direct specifications in the name tree are judged by
        // NameTreeWalk instead.
        if (specification == nullptr || !contains_key(*specification, "EF")) continue;
        const PdfObjectId id = to_object_id(object.id);
        // Only presence counts here, so an empty /F string passes. The non-empty test is the
        // NAME_TREE_FILE_NAMES check below.
        if (file_streams &&
            !(contains_key(*specification, "F") && contains_key(*specification, "UF"))) {
            summary.file_specs_missing_f_or_uf.push_back(
                {id, "embedded-file specification is missing /F or /UF"});
        }
        if (file_names) {
            KARVEL_TRY_ASSIGN(const bool named,
                              has_both_file_names(document, *specification, limits));
            if (!named) {
                summary.file_specs_missing_or_empty_f_or_uf.push_back(
                    {id, std::string(MISSING_OR_EMPTY_NAMES)});
            }
        }
        if (associated_files) {
            KARVEL_TRY_ASSIGN(const std::optional<std::string_view> relationship,
                              resolved_name(document, *specification, "AFRelationship",
                                            limits.max_reference_depth));
            // An /AFRelationship that is absent, or is not read as a name, is reported.
            if (!relationship) {
                summary.file_specs_missing_af_relationship.push_back(
                    {id, "associated-file specification is missing /AFRelationship"});
            }
            // The id is looked up in the set built by collect_associated_file_spec_ids.
            if (!associated.contains(id)) {
                summary.file_specs_not_associated.push_back(
                    {id, "embedded-file specification is not referenced by an /AF association"});
            }
        }
        if (file_streams) {
            // The stream checks run per specification and may stop the scan with the decode-limit
            // error.
            KARVEL_TRY(inspect_embedded_file_streams(document, *specification, id, limits, demand,
                                                     validate_embedded_pdf, summary));
        }
    }
    return {};
}

bool is_mime_type(std::string_view bytes) noexcept {
    const std::size_t slash = bytes.find('/');
    // No slash, a slash in first place, or a slash in last place is rejected. "text/" and "/plain"
    // fail, and "text/plain", with its slash at 4 of 10, passes the shape test.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == bytes.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Every other byte must be a token byte. "a/b/c" fails at its second slash, and parameters
        // such as ";charset=x" fail on ";" and "=".
        if (i != slash && !is_mime_token_byte(bytes[i])) return false;
    }
    return true;
}

}  // namespace karvel::document_features
