// Lenient loading when the cross-reference data is unusable: the table rebuilt from the object
// headers found by scanning, a trailer found or made, and the objects of object streams that
// the scan saw.
#pragma once

#include <cstddef>

#include "karvel/platform/pdf/document.hpp"
#include "platform/pdf/load_error.hpp"

namespace karvel::pdf::internal {

class ObjectLoader;

struct Reconstruction {
    const PdfDictionary* trailer = nullptr;
    CrossReferenceKind kind = CrossReferenceKind::Table;
};

// Fills `objects` with one loaded entry per object number (the object written last), read
// without decryption. `header` is where the %PDF- header begins.
Result<Reconstruction, LoadError> rebuild(ObjectLoader& objects, std::size_t header);

// Adds the objects of the object streams among the loaded objects that no entry defines; a
// stream written later wins over an earlier one.
Result<void, LoadError> discover_object_streams(ObjectLoader& objects);

}  // namespace karvel::pdf::internal
