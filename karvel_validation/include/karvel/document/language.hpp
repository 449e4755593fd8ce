// Language identifiers given as /Lang values.
//
// The three tests are purely lexical: the text is split at every hyphen and
// each subtag, empty ones included, must be 1 to 8 ASCII characters of the
// kind its position allows. No subtag is looked up in a registry.
#pragma once

#include <optional>
#include <string_view>

#include "karvel/document/model.hpp"
#include "karvel/core/limits.hpp"
#include "karvel/core/findings.hpp"
#include "karvel/platform/pdf/document.hpp"
#include "karvel/platform/pdf/object.hpp"

namespace karvel::language {

// PDF/A-1: every subtag letters only; the empty text is acceptable.
bool is_language_tag(std::string_view text) noexcept;

// PDF/A-2 and PDF/A-3: subtags after the first may also hold digits; the
// empty text is acceptable.
bool is_language_tag_pdfa23(std::string_view text) noexcept;

// PDF/UA-1: as for PDF/A-2/3, but the empty text is not acceptable.
bool is_language_tag_pdfua1(std::string_view text) noexcept;

using LanguageTagTest = bool (*)(std::string_view) noexcept;

// A finding when the dictionary's /Lang is a string whose text `accepts`
// rejects; `object_id` and `context` name the dictionary in it. A /Lang that
// is absent, of another kind, or does not resolve within
// `max_reference_depth` is not judged: this never fails the run.
std::optional<RuleFailure> inspect_dictionary_with(const pdf::ParsedDocument& document,
                                                   const SafetyLimits& limits,
                                                   const pdf::PdfDictionary& dictionary,
                                                   std::optional<PdfObjectId> object_id,
                                                   std::string_view context,
                                                   LanguageTagTest accepts);

// inspect_dictionary_with under each of the three tests.
std::optional<RuleFailure> inspect_dictionary(const pdf::ParsedDocument& document,
                                              const SafetyLimits& limits,
                                              const pdf::PdfDictionary& dictionary,
                                              std::optional<PdfObjectId> object_id,
                                              std::string_view context);
std::optional<RuleFailure> inspect_dictionary_pdfa23(const pdf::ParsedDocument& document,
                                                     const SafetyLimits& limits,
                                                     const pdf::PdfDictionary& dictionary,
                                                     std::optional<PdfObjectId> object_id,
                                                     std::string_view context);
std::optional<RuleFailure> inspect_dictionary_pdfua1(const pdf::ParsedDocument& document,
                                                     const SafetyLimits& limits,
                                                     const pdf::PdfDictionary& dictionary,
                                                     std::optional<PdfObjectId> object_id,
                                                     std::string_view context);

}  // namespace karvel::language
