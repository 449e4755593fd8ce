// The summary records the inspectors hand to the engine, and the document model beside them,
// start at their declared defaults: a record default-initialised over poisoned memory equals the
// value-initialised one, so a field without its default initialiser shows up.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "karvel/content/content_support.hpp"
#include "karvel/content/graphics.hpp"
#include "karvel/content/icc_based.hpp"
#include "karvel/content/xobject.hpp"
#include "karvel/document/model.hpp"
#include "karvel/document/raw_stream_location.hpp"
#include "karvel/document/stream_safety.hpp"
#include "karvel/document/syntax.hpp"
#include "karvel/document/unicode_names.hpp"
#include "karvel/engine/inspection.hpp"
#include "karvel/fonts/font_embedding.hpp"
#include "karvel/interactive/actions.hpp"
#include "karvel/interactive/annotations.hpp"
#include "karvel/interactive/forms.hpp"
#include "karvel/structure/document_features.hpp"
#include "karvel/xmp/metadata.hpp"

namespace karvel {
namespace {

template <class Record>
class RecordDefaults : public testing::Test {};

using Records = testing::Types<
    ContentExecutionSummary, GraphicsSummary, XObjectSummary, IccBasedSummary,
    FontEmbeddingSummary, AnnotationSummary, FormSummary, ActionSummary, DocumentFeatureSummary,
    HeaderSummary, ObjectLimitsSummary, SyntaxSummary, StreamSafetySummary, UnicodeNameSummary,
    InspectionSummary, content_support::FontTextRun, content_support::FormXObjectUse,
    content_support::SelectedColorSpace, RuleFailure, RawStreamLocation, StreamFailure,
    XmpMetadata, DocumentMetadata, CatalogMetadataStream, OutputIntentSummary,
    OutputIntentsSummary, FontSummary, PdfDocument>;
TYPED_TEST_SUITE(RecordDefaults, Records);

TYPED_TEST(RecordDefaults, HoldOverPoisonedMemory) {
    using Record = TypeParam;
    alignas(Record) unsigned char storage[sizeof(Record)];
    std::memset(storage, 0xA5, sizeof storage);
    // Default-initialisation: only the member initialisers decide what each field holds.
    Record* record = ::new (static_cast<void*>(storage)) Record;
    EXPECT_TRUE(*record == Record{});
    std::destroy_at(record);
}

// A metadata stream is valid with the right type, whatever its filter.
TEST(DocumentModelRecords, ValidMetadataStream) {
    const CatalogMetadataStream valid{true, true, true, true, false};
    EXPECT_TRUE(valid.is_valid());
    CatalogMetadataStream filtered = valid;
    filtered.has_filter = true;
    EXPECT_TRUE(filtered.is_valid());
    for (bool CatalogMetadataStream::*fact :
         {&CatalogMetadataStream::present, &CatalogMetadataStream::is_stream,
          &CatalogMetadataStream::type_is_metadata, &CatalogMetadataStream::subtype_is_xml}) {
        CatalogMetadataStream missing = valid;
        missing.*fact = false;
        EXPECT_FALSE(missing.is_valid());
    }
}

}  // namespace
}  // namespace karvel
