/*
 * Decides whether an XMP property's value matches a type string. xmp_type_key first normalises the
 * string: it lowercases it, removes choice wording, trims it, falls back to "text" when empty and
 * adds " text" to a bare container. key_matches then reads the key. "bag ", "seq " and "alt "
 * prefixes recurse on each item, "lang alt" requires an Alt array, and "any" matches everything.
 * Otherwise, types declared by the caller are tried first, then the built-in structured types of
 * STRUCTURED_FIELDS, then scalar checks. structured_xmp_fields finds struct fields across the
 * several RDF struct forms.
 */
#include "karvel/xmp/value_types.hpp"

#include <algorithm>
#include <array>

#include "karvel/platform/unicode.hpp"
#include "karvel/platform/xml/xpath.hpp"
#include "karvel/xmp/dates.hpp"

namespace karvel {
namespace {

using xml::XmlNode;

// Namespaces of the built-in structured types; each type's fields in the table all share one of
// these.
constexpr std::string_view VERSION_NS = "http://ns.adobe.com/xap/1.0/sType/Version#";
constexpr std::string_view DYNAMIC_MEDIA_NS = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
constexpr std::string_view EXIF_NS = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view RESOURCE_EVENT_NS = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
constexpr std::string_view IMAGE_NS = "http://ns.adobe.com/xap/1.0/g/img/";
constexpr std::string_view GRAPHICS_NS = "http://ns.adobe.com/xap/1.0/g/";
constexpr std::string_view JOB_NS = "http://ns.adobe.com/xap/1.0/sType/Job#";
constexpr std::string_view DIMENSIONS_NS = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
constexpr std::string_view FONT_NS = "http://ns.adobe.com/xap/1.0/sType/Font#";
constexpr std::string_view RESOURCE_REF_NS = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";

// Contiguous per type; within a type, the first field of a name counts.
constexpr std::array<StructuredXmpField, 97> STRUCTURED_FIELDS = {{
    {"version", VERSION_NS, "comments", "text"},
    {"version", VERSION_NS, "modifyDate", "date"},
    {"version", VERSION_NS, "event", "resourceevent"},
    {"version", VERSION_NS, "version", "text"},
    {"version", VERSION_NS, "modifier", "propername"},
    {"resamplestretch", DYNAMIC_MEDIA_NS, "quality", "text"},
    {"flash", EXIF_NS, "Function", "boolean"},
    {"flash", EXIF_NS, "Return", "text"},
    {"flash", EXIF_NS, "RedEyeMode", "boolean"},
    {"flash", EXIF_NS, "Fired", "boolean"},
    {"flash", EXIF_NS, "Mode", "text"},
    {"media", DYNAMIC_MEDIA_NS, "path", "uri"},
    {"media", DYNAMIC_MEDIA_NS, "track", "text"},
    {"media", DYNAMIC_MEDIA_NS, "startTime", "time"},
    {"media", DYNAMIC_MEDIA_NS, "duration", "time"},
    {"media", DYNAMIC_MEDIA_NS, "managed", "boolean"},
    {"media", DYNAMIC_MEDIA_NS, "webStatement", "uri"},
    {"resourceevent", RESOURCE_EVENT_NS, "softwareAgent", "agentname"},
    {"resourceevent", RESOURCE_EVENT_NS, "action", "text"},
    {"resourceevent", RESOURCE_EVENT_NS, "instanceID", "uri"},
    {"resourceevent", RESOURCE_EVENT_NS, "parameters", "text"},
    {"resourceevent", RESOURCE_EVENT_NS, "when", "date"},
    {"thumbnail", IMAGE_NS, "width", "integer"},
    {"thumbnail", IMAGE_NS, "format", "text"},
    {"thumbnail", IMAGE_NS, "image", "text"},
    {"thumbnail", IMAGE_NS, "height", "integer"},
    {"beatsplicestretch", DYNAMIC_MEDIA_NS, "useFileBeatsMarker", "boolean"},
    {"beatsplicestretch", DYNAMIC_MEDIA_NS, "riseInDecibel", "real"},
    {"beatsplicestretch", DYNAMIC_MEDIA_NS, "riseInTimeDuration", "time"},
    {"marker", DYNAMIC_MEDIA_NS, "startTime", "any"},
    {"marker", DYNAMIC_MEDIA_NS, "duration", "any"},
    {"marker", DYNAMIC_MEDIA_NS, "comment", "text"},
    {"marker", DYNAMIC_MEDIA_NS, "name", "text"},
    {"marker", DYNAMIC_MEDIA_NS, "location", "uri"},
    {"marker", DYNAMIC_MEDIA_NS, "target", "text"},
    {"marker", DYNAMIC_MEDIA_NS, "type", "text"},
    {"devicesettings", EXIF_NS, "Columns", "integer"},
    {"devicesettings", EXIF_NS, "Settings", "seq text"},
    {"devicesettings", EXIF_NS, "Rows", "integer"},
    {"oecf/sfr", EXIF_NS, "Names", "seq text"},
    {"oecf/sfr", EXIF_NS, "Values", "seq rational"},
    {"oecf/sfr", EXIF_NS, "Columns", "integer"},
    {"oecf/sfr", EXIF_NS, "Rows", "integer"},
    {"colorant", GRAPHICS_NS, "swatchName", "text"},
    {"colorant", GRAPHICS_NS, "mode", "text"},
    {"colorant", GRAPHICS_NS, "type", "text"},
    {"colorant", GRAPHICS_NS, "cyan", "real"},
    {"colorant", GRAPHICS_NS, "magenta", "real"},
    {"colorant", GRAPHICS_NS, "yellow", "real"},
    {"colorant", GRAPHICS_NS, "black", "real"},
    {"colorant", GRAPHICS_NS, "red", "integer"},
    {"colorant", GRAPHICS_NS, "green", "integer"},
    {"colorant", GRAPHICS_NS, "blue", "integer"},
    {"colorant", GRAPHICS_NS, "L", "real"},
    {"colorant", GRAPHICS_NS, "A", "integer"},
    {"colorant", GRAPHICS_NS, "B", "integer"},
    {"timecode", DYNAMIC_MEDIA_NS, "timeValue", "text"},
    {"timecode", DYNAMIC_MEDIA_NS, "timeFormat", "text"},
    {"job", JOB_NS, "name", "text"},
    {"job", JOB_NS, "url", "url"},
    {"job", JOB_NS, "id", "text"},
    {"cfapattern", EXIF_NS, "Values", "seq integer"},
    {"cfapattern", EXIF_NS, "Columns", "integer"},
    {"cfapattern", EXIF_NS, "Rows", "integer"},
    {"dimensions", DIMENSIONS_NS, "h", "real"},
    {"dimensions", DIMENSIONS_NS, "unit", "text"},
    {"dimensions", DIMENSIONS_NS, "w", "real"},
    {"font", FONT_NS, "fontName", "text"},
    {"font", FONT_NS, "fontFamily", "text"},
    {"font", FONT_NS, "fontFace", "text"},
    {"font", FONT_NS, "fontType", "text"},
    {"font", FONT_NS, "versionString", "text"},
    {"font", FONT_NS, "composite", "boolean"},
    {"font", FONT_NS, "fontFileName", "text"},
    {"font", FONT_NS, "childFontFiles", "seq text"},
    {"time", DYNAMIC_MEDIA_NS, "value", "integer"},
    {"time", DYNAMIC_MEDIA_NS, "scale", "rational"},
    {"resourceref", RESOURCE_REF_NS, "managerVariant", "text"},
    {"resourceref", RESOURCE_REF_NS, "manageUI", "uri"},
    {"resourceref", RESOURCE_REF_NS, "versionID", "text"},
    {"resourceref", RESOURCE_REF_NS, "instanceID", "uri"},
    {"resourceref", RESOURCE_REF_NS, "manager", "agentname"},
    {"resourceref", RESOURCE_REF_NS, "renditionParams", "text"},
    {"resourceref", RESOURCE_REF_NS, "manageTo", "uri"},
    {"resourceref", RESOURCE_REF_NS, "documentID", "uri"},
    {"resourceref", RESOURCE_REF_NS, "renditionClass", "renditionclass"},
    {"projectlink", DYNAMIC_MEDIA_NS, "path", "uri"},
    {"projectlink", DYNAMIC_MEDIA_NS, "type", "text"},
    {"timescalestretch", DYNAMIC_MEDIA_NS, "frameSize", "real"},
    {"timescalestretch", DYNAMIC_MEDIA_NS, "frameOverlappingPercentage", "real"},
    {"timescalestretch", DYNAMIC_MEDIA_NS, "quality", "text"},
}};

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// True for empty text, so callers check emptiness themselves.
bool all_digits(std::string_view text) noexcept {
    return std::ranges::all_of(text, is_ascii_digit);
}

bool is_mime_character(char c) noexcept {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
           c == '-' || c == '.' || c == '_';
}

// type "/" subtype, each of letters, digits and "+-._".
bool is_mime_type(std::string_view text) noexcept {
    // For example, "image/jpeg" passes; "image/", "/x" and "a/b/c" fail, the last because the
    // second slash is not an allowed character.
    const std::size_t slash = text.find('/');
    if (slash == text.npos || slash == 0 || slash + 1 == text.size()) return false;
    return std::ranges::all_of(text.substr(0, slash), is_mime_character) &&
           std::ranges::all_of(text.substr(slash + 1), is_mime_character);
}

// Takes one to `most` leading digits off `text`.
bool take_digits(std::string_view& text, std::size_t most) noexcept {
    // Counts every leading digit, so a run longer than most fails instead of taking only a prefix:
    // "1234" with most 3 is false.
    std::size_t count = 0;
    while (count < text.size() && is_ascii_digit(text[count])) ++count;
    if (count == 0 || count > most) return false;
    text.remove_prefix(count);
    return true;
}

bool take_char(std::string_view& text, char c) noexcept {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// "DDD,MM,SSk" or "DDD,MM.mmk": up to three degree digits, any number of
// minute decimals, k one of N, S, E, W.
bool is_gps_coordinate(std::string_view text) noexcept {
    // For example, "45,30,15N" takes 45, a comma, 30, a comma and 15, leaving "N". "045,30.5W"
    // takes the minutes, a point and one decimal. "45,30N" fails, because neither a comma nor a
    // point follows the minutes.
    if (!take_digits(text, 3) || !take_char(text, ',') || !take_digits(text, 2)) return false;
    if (take_char(text, ',')) {
        if (!take_digits(text, 2)) return false;
    } else if (!take_char(text, '.') || !take_digits(text, text.size())) {
        return false;
    }
    // Exactly one direction letter must remain.
    return text.size() == 1 && std::string_view("NSEW").find(text.front()) != text.npos;
}

bool has_xml_lang(XmlNode item) noexcept {
    return item.attribute(xml::XML_NAMESPACE, "lang").has_value();
}

// Booleans are case-sensitive. Integers allow a sign but no point, and an unknown key matches
// nothing. The free-text keys, rational included, accept any string, even an empty one.
bool scalar_matches(std::string_view key, std::string_view value) {
    if (key == "boolean") return value == "True" || value == "False";
    if (key == "integer") return signed_decimal(value, false);
    if (key == "real") return signed_decimal(value, true);
    if (key == "date") return ParsedDate::from_xmp(value).has_value();
    if (key == "gpscoordinate") return is_gps_coordinate(value);
    if (key == "xpath") return xml::compile_xpath(value);
    if (key == "mimetype") return is_mime_type(value);
    static constexpr std::array<std::string_view, 8> FREE_TEXT = {
        "text", "uri", "url", "rational", "locale", "agentname", "propername", "renditionclass",
    };
    return std::ranges::find(FREE_TEXT, key) != FREE_TEXT.end();
}

// Declared ahead because fields_match and key_matches call each other.
bool key_matches(const XmpProperty& property, std::string_view key,
                 const ExtensionTypes* declared);

// Every field lies in `namespace_uri` and has a listed name whose type its value matches.
template <class TypeOf>
bool fields_match(const XmpProperty& property, std::string_view namespace_uri, TypeOf type_of,
                  const ExtensionTypes* declared) {
    const auto fields = structured_xmp_fields(property);
    // A value in none of the recognised struct forms fails; an empty field list passes.
    if (!fields) return false;
    return std::ranges::all_of(*fields, [&](const XmpProperty& field) {
        if (field.namespace_uri() != namespace_uri) return false;
        // A field whose name is not listed has no key, so it fails.
        const auto key = type_of(field.name());
        return key && key_matches(field, *key, declared);
    });
}

// `key` is already normalised. Each level of recursion descends one level of
// the tree, so the XML depth bound limits it.
bool key_matches(const XmpProperty& property, std::string_view key,
                 const ExtensionTypes* declared) {
    // For example, "seq rational" requires a Seq array and checks each item against "rational";
    // "bag seq text" recurses one more level.
    std::optional<ArrayKind> array;
    std::string_view item_key;
    if (key.starts_with("bag ")) {
        array = ArrayKind::Bag;
    } else if (key.starts_with("seq ")) {
        array = ArrayKind::Seq;
    } else if (key.starts_with("alt ")) {
        array = ArrayKind::Alt;
    }
    if (array) {
        item_key = key.substr(4);
    } else if (key == "lang alt") {
        array = ArrayKind::Alt;
        item_key = key;
    }
    if (array) {
        if (property.array_kind() != array) return false;
        const std::vector<XmlNode> items = property.array_items();
        if (item_key == "lang alt") {
            // An empty Alt passes, and otherwise any single item with xml:lang is enough.
            return items.empty() || std::ranges::any_of(items, has_xml_lang);
        }
        return std::ranges::all_of(items, [&](XmlNode item) {
            return key_matches(XmpProperty(item), item_key, declared);
        });
    }
    // Reached only for a non-array key, so "any" accepts simple, struct and array values alike.
    if (key == "any") return true;

    // Types declared by the caller shadow both the built-in structured types and the scalar keys
    // of the same name.
    if (declared) {
        if (const auto found = declared->find(key); found != declared->end()) {
            const auto* structure = std::get_if<StructuredExtensionType>(&found->second);
            // A declared non-structured type accepts any simple value without checking its text.
            if (!structure) return property.is_simple();
            const auto type_of = [structure](std::string_view name) -> std::optional<std::string> {
                const auto field = structure->fields.find(name);
                if (field == structure->fields.end()) return std::nullopt;
                // Declared field types are raw type strings, so they are normalised here before
                // matching.
                return xmp_type_key(field->second);
            };
            return fields_match(property, structure->namespace_uri, type_of, declared);
        }
    }
    // An unknown key gives an empty span and falls through to the scalar checks.
    if (const auto table = structured_xmp_type(key); !table.empty()) {
        const auto type_of = [table](std::string_view name) -> std::optional<std::string_view> {
            const auto field = std::ranges::find(table, name, &StructuredXmpField::name);
            if (field == table.end()) return std::nullopt;
            return field->value_type;
        };
        // Every entry of one built-in type has the same namespace, so the first entry's namespace
        // stands for all of them.
        return fields_match(property, table.front().namespace_uri, type_of, declared);
    }
    if (!property.is_simple()) return false;
    // A simple property with no value is checked as an empty string, which the free-text keys
    // accept and integer rejects.
    return scalar_matches(key, property.value().value_or(std::string_view{}));
}

// Removes every "choice " with an "open " or "closed " right before it and an "of " right
// after it.
std::string without_choice_words(std::string_view text) {
    constexpr std::string_view CHOICE = "choice ";
    constexpr std::array<std::string_view, 2> QUALIFIERS = {"open ", "closed "};
    std::string kept;
    std::size_t from = 0;
    for (std::size_t at = text.find(CHOICE); at != text.npos; at = text.find(CHOICE, from)) {
        std::size_t begin = at;
        for (const std::string_view qualifier : QUALIFIERS) {
            // The qualifier must lie after the previous cut, so text already removed is not
            // matched again.
            if (at >= from + qualifier.size() &&
                text.substr(at - qualifier.size(), qualifier.size()) == qualifier) {
                begin = at - qualifier.size();
            }
        }
        kept.append(text.substr(from, begin - from));
        from = at + CHOICE.size();
        if (text.substr(from).starts_with("of ")) from += 3;
    }
    kept.append(text.substr(from));
    return kept;
}

// Casting to unsigned keeps UTF-8 bytes at or above 0x80 from being trimmed.
bool is_trimmed(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::string xmp_type_key(std::string_view value_type) {
    std::string lowered;
    lowered.reserve(value_type.size());
    while (!value_type.empty()) {
        const Utf8Step step = decode_utf8(value_type);
        value_type.remove_prefix(step.length);
        // Lowercases per code point, so non-ASCII letters are folded too.
        append_utf8(lowered, simple_lowercase(step.code_point));
    }
    std::string key = without_choice_words(lowered);
    // A trailing "choice" has no space after it, so the loop above misses it. For example, "open
    // choice" becomes "open " and then "", which the trim turns into the "text" default.
    if (key.ends_with("choice")) {
        key.resize(key.size() - 6);
        if (key.ends_with("open ")) {
            key.resize(key.size() - 5);
        } else if (key.ends_with("closed ")) {
            key.resize(key.size() - 7);
        }
    }
    std::string_view trimmed = key;
    while (!trimmed.empty() && is_trimmed(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && is_trimmed(trimmed.back())) trimmed.remove_suffix(1);
    if (trimmed.empty()) return "text";
    std::string result(trimmed);
    // Checked before the container test, because "lang alt" also ends with "alt".
    if (result.ends_with("lang alt")) return result;
    // For example, a bare "bag" becomes "bag text".
    if (result.ends_with("bag") || result.ends_with("seq") || result.ends_with("alt")) {
        result += " text";
    }
    return result;
}

// Strips leading bag, seq or alt words until the rest is in known. For example, "Bag ProperName"
// becomes "bag propername", which is missing, then "propername", which is found. A first word such
// as "lang" in "lang alt" stops the search with false. The set's transparent comparator allows
// lookups by string_view.
bool xmp_type_is_known(std::string_view value_type,
                       const std::set<std::string, std::less<>>& known) {
    const std::string key = xmp_type_key(value_type);
    std::string_view rest = key;
    while (!known.contains(rest)) {
        const std::size_t space = rest.find(' ');
        if (space == rest.npos) return false;
        const std::string_view wrapper = rest.substr(0, space);
        if (wrapper != "bag" && wrapper != "seq" && wrapper != "alt") return false;
        rest.remove_prefix(space + 1);
    }
    return true;
}

// Depends on each type's entries being contiguous: it finds the first entry with the key and
// extends until the key changes. An unknown key starts at the end, so the span is empty.
std::span<const StructuredXmpField> structured_xmp_type(std::string_view type_key) noexcept {
    const auto first =
        std::ranges::find(STRUCTURED_FIELDS, type_key, &StructuredXmpField::type_key);
    const auto last = std::find_if(first, STRUCTURED_FIELDS.end(), [type_key](const auto& field) {
        return field.type_key != type_key;
    });
    return {first, last};
}

std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property) {
    // A qualified value is checked through its rdf:value.
    if (const auto value = property.qualified_value()) return structured_xmp_fields(*value);
    const auto node = property.element();
    if (!node) return std::nullopt;
    const auto parse_type = node->attribute(RDF_NAMESPACE, "parseType");
    if (parse_type && parse_type->value() == "Resource") return child_properties(*node);

    std::optional<XmlNode> only;
    std::size_t elements = 0;
    // Text children are skipped; two or more element children give nullopt at the end.
    for (const XmlNode child : node->children()) {
        if (!child.is_element()) continue;
        ++elements;
        only = child;
    }
    // A single element child other than rdf:Description, such as an array container, is not a
    // struct.
    if (elements == 1 && only->is(RDF_NAMESPACE, "Description")) return child_properties(*only);
    // The compact form: the fields written as attributes of the property itself.
    if (elements == 0 && !node->attribute(RDF_NAMESPACE, "value") &&
        !node->attribute(RDF_NAMESPACE, "resource")) {
        std::vector<XmpProperty> fields = child_properties(*node);
        // With no field attributes, a plain empty property is not a struct.
        if (!fields.empty()) return fields;
    }
    return std::nullopt;
}

// For example, "+12" passes and "-" fails because nothing is left after the sign. With a point
// allowed, ".5" passes because the whole part may be empty, while "5." fails because the fraction
// may not; "1e5" always fails.
bool signed_decimal(std::string_view text, bool allow_point) noexcept {
    if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    if (point == text.npos) return !text.empty() && all_digits(text);
    if (!allow_point) return false;
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = text.substr(point + 1);
    return !fraction.empty() && all_digits(fraction) && all_digits(whole);
}

bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypes* declared) {
    // The raw type string is normalised once here, so every recursive match already works on keys.
    return key_matches(property, xmp_type_key(value_type), declared);
}

}  // namespace karvel
