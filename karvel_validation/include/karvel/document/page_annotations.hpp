// The annotations of the page list, each handed over once, and the appearance streams of one
// annotation, as the interactive inspectors and the content executor read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "karvel/core/error.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/object_id.hpp"
#include "karvel/document/page_tree.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"
#include "karvel/platform/result.hpp"

namespace karvel {

// One annotation as the page walk meets it: its page (numbered from 1 over the whole page
// list) and its index in that page's /Annots (from 0).
struct PageAnnotation {
    std::uint32_t page_number;
    const pdf::PdfDictionary& page;
    std::size_t index;
    // Absent for an annotation written in place in /Annots.
    std::optional<PdfObjectId> object_id;
    const pdf::PdfDictionary& annotation;
};

// One page whose /Annots is an array (perhaps empty), numbered from 1 over the whole page
// list.
struct AnnotatedPage {
    std::uint32_t page_number;
    const PageEntry& entry;
    const pdf::PdfDictionary& page;
    std::span<const pdf::PdfObject> annots;
};

using AnnotatedPageVisit = std::function<Result<void, PdfError>(const AnnotatedPage&)>;

// Hands every page dictionary whose /Annots resolves to an array to `visit`, in page order.
// Entries that are not dictionaries are passed over but counted; a resolution error or an
// error of `visit` ends the walk.
Result<void, PdfError> for_each_annotated_page(const pdf::ParsedDocument& document,
                                               std::span<const PageEntry> pages,
                                               const SafetyLimits& limits,
                                               const AnnotatedPageVisit& visit);

using PageAnnotationVisit = std::function<Result<void, PdfError>(const PageAnnotation&)>;

// Hands every annotation dictionary of every page to `visit`, in page order, then /Annots
// order. An indirect annotation already in `visited` (from this walk or an earlier one over the
// same set) is skipped, so one listed on several pages is seen under its first page. Pages that
// are not dictionaries, and /Annots that are not arrays, are skipped; a resolution error or an
// error of `visit` ends the walk.
Result<void, PdfError> for_each_page_annotation(const pdf::ParsedDocument& document,
                                                std::span<const PageEntry> pages,
                                                const SafetyLimits& limits,
                                                std::set<PdfObjectId>& visited,
                                                const PageAnnotationVisit& visit);

// One appearance stream of an annotation: the value as /AP (or a state dictionary) writes it,
// the stream it resolves to, and its context: `prefix` + "/N", "/R" or "/D", then "/" and the
// state name for a stream inside a state dictionary.
struct AppearanceStream {
    const pdf::PdfObject& written;
    const pdf::PdfStream& stream;
    const std::string& context;
};

using AppearanceStreamVisit = std::function<Result<void, PdfError>(const AppearanceStream&)>;

// The streams of an appearance dictionary's /N, /R and /D entries, in that order, each state
// dictionary walked in its key order. Entries that resolve to nothing, or to neither a stream
// nor a dictionary, are passed over. Nesting deeper than `max_reference_depth` fails with
// ReferenceDepth; a resolution error or an error of `visit` ends the walk. The streams are not
// decoded here: the caller decodes each once, through its cache, under the written reference.
Result<void, PdfError> for_each_appearance_stream(const pdf::ParsedDocument& document,
                                                  const pdf::PdfDictionary& appearance,
                                                  const std::string& prefix,
                                                  const SafetyLimits& limits,
                                                  const AppearanceStreamVisit& visit);

}  // namespace karvel
