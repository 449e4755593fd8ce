// Colour spaces met in content: resolved against the stream's resources, recorded with their
// context, and classified for the graphics state.
#include <array>

#include "karvel/content/content_execution.hpp"
#include "karvel/document/object_resolution.hpp"
#include "karvel/platform/unicode.hpp"

namespace karvel::content_execution {
namespace {

// One row per accepted device colour space name: the name as written (full or abbreviated), the
// Default resource that can stand in for it, and the full name it reduces to.
struct DeviceSpace {
    std::string_view name;
    std::string_view default_name;
    std::string_view canonical;
};

constexpr std::array<DeviceSpace, 6> DEVICE_SPACES{{
    {"DeviceGray", "DefaultGray", "DeviceGray"},
    {"G", "DefaultGray", "DeviceGray"},
    {"DeviceRGB", "DefaultRGB", "DeviceRGB"},
    {"RGB", "DefaultRGB", "DeviceRGB"},
    {"DeviceCMYK", "DefaultCMYK", "DeviceCMYK"},
    {"CMYK", "DefaultCMYK", "DeviceCMYK"},
}};

// A linear search by exact match. It returns a pointer into the static table, so the pointer stays
// valid for the program's life. Any name not listed, such as DefaultRGB or an undefined resource
// name, gives nullptr.
const DeviceSpace* device_space(std::string_view name) noexcept {
    for (const DeviceSpace& space : DEVICE_SPACES) {
        if (space.name == name) return &space;
    }
    return nullptr;
}

// True for the bare name Pattern, or for an array whose first element is that name, as in
// [/Pattern /DeviceRGB]. The array's first element is compared as it stands, without resolving
// references.
bool is_pattern_space(const pdf::PdfObject& value) noexcept {
    if (value.as_name() == std::optional<std::string_view>("Pattern")) return true;
    const auto items = value.as_array();
    return items && !items->empty() &&
           (*items)[0].as_name() == std::optional<std::string_view>("Pattern");
}

}  // namespace

// Only an array [/ICCBased stream] whose profile stream has /N resolving to the integer 4 gives
// true. Any other shape, a missing profile or another component count gives false. Only resolution
// errors propagate.
Result<bool, PdfError> is_icc_cmyk(const pdf::ParsedDocument& document,
                                   const pdf::PdfObject& value, const SafetyLimits& limits) {
    const std::size_t max_depth = limits.max_reference_depth;
    KARVEL_TRY_ASSIGN(const auto resolved, resolve_optional(document, value, max_depth));
    if (!resolved) return false;
    const auto items = resolved->as_array();
    if (!items || items->size() < 2 ||
        (*items)[0].as_name() != std::optional<std::string_view>("ICCBased")) {
        return false;
    }
    KARVEL_TRY_ASSIGN(const auto profile, resolve_optional(document, (*items)[1], max_depth));
    if (!profile || !profile->is_stream()) return false;
    KARVEL_TRY_ASSIGN(const auto components,
                      resolved_integer(document, profile->stream_value().dictionary(), "N",
                                       max_depth));
    return components == std::optional<std::int64_t>(4);
}

Result<pdf::PdfObject, PdfError> ContentExecutor::resolve_color_space(
    const pdf::PdfObject& value, const ResourceContext& resources, InheritedNames* names,
    bool substitute_defaults, std::size_t depth) {
    // Each step through a named resource adds one to depth. A chain of names referring to each
    // other in a cycle therefore ends here with an error instead of recursing forever.
    if (depth > limits_.max_reference_depth) {
        return fail(PdfError(PdfError::ReferenceDepth{limits_.max_reference_depth}));
    }
    KARVEL_TRY_ASSIGN(const auto resolved,
                      resolve_optional(document_, value, limits_.max_reference_depth));
    // When resolution yields nothing, the value is used unresolved.
    const pdf::PdfObject working = resolved ? *resolved : value;
    const auto name = working.as_name();
    // Arrays, dictionaries and other non-name spaces are returned as found; is_icc_cmyk and
    // is_pattern_space inspect them afterwards.
    if (!name) return working;
    if (const DeviceSpace* device = device_space(*name)) {
        // A Default space found is taken as it is: resolving its own device names against the
        // Defaults again would never end for a Default built on its device space.
        if (substitute_defaults) {
            KARVEL_TRY_ASSIGN(const auto found,
                              resource(resources, "ColorSpace", device->default_name, nullptr));
            if (found) return resolve_color_space(*found, resources, nullptr, false, depth + 1);
        }
        return pdf::PdfObject::name(device->canonical);
    }
    KARVEL_TRY_ASSIGN(const auto found, resource(resources, "ColorSpace", *name, names));
    // A name missing from the resources is returned unchanged. For example, an undefined CS0 stays
    // the name CS0.
    if (!found) return working;
    // When the named resource is itself just a device space name, the name is taken back out of
    // the inherited set, so it is not reported as an inherited reference.
    if (names != nullptr) {
        KARVEL_TRY_ASSIGN(const auto target,
                          resolve_optional(document_, *found, limits_.max_reference_depth));
        if (target && target->is_name() && device_space(target->name_bytes()) != nullptr) {
            if (const auto known = names->find(utf8_lossy(*name)); known != names->end()) {
                names->erase(known);
            }
        }
    }
    return resolve_color_space(*found, resources, names, substitute_defaults, depth + 1);
}

Result<ColorSpaceSelection, PdfError> ContentExecutor::record_color_space(
    const pdf::PdfObject& value, const ResourceContext& resources, bool resources_are_inherited,
    std::string context, InheritedNames& names) {
    // A copy, so the inherited flag is overridden for this lookup only, and the caller's context
    // is unchanged.
    ResourceContext lookup = resources;
    lookup.resources_are_inherited = resources_are_inherited;
    KARVEL_TRY_ASSIGN(const pdf::PdfObject resolved,
                      resolve_color_space(value, lookup, &names, true, 0));
    KARVEL_TRY_ASSIGN(const bool icc_cmyk, is_icc_cmyk(document_, resolved, limits_));
    // Every call appends a record. Callers avoid duplicates through StreamRun::colour_selections.
    summary.selected_color_spaces.emplace_back(resolved, std::move(context));
    return ColorSpaceSelection{is_pattern_space(resolved), icc_cmyk};
}

Result<ColorSpaceSelection, PdfError> ContentExecutor::record_default_color_space(
    std::string_view name, std::string_view fallback, const ResourceContext& resources,
    std::string_view context) {
    KARVEL_TRY_ASSIGN(const auto found, resource(resources, "ColorSpace", name, nullptr));
    // For example, with no DefaultRGB resource the name DeviceRGB is recorded. The context gains
    // the resource name, so "X" becomes "X/DefaultRGB".
    const pdf::PdfObject value = found ? *found : pdf::PdfObject::name(fallback);
    std::string default_context(context);
    default_context.push_back('/');
    default_context.append(name);
    // Names noted as inherited during this lookup are dropped, not reported.
    InheritedNames unused;
    return record_color_space(value, resources, false, std::move(default_context), unused);
}

}  // namespace karvel::content_execution
