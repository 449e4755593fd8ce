/*
 * Checks the PDF/A extension schema descriptions in pdfaExtension:schemas containers of an XMP RDF
 * tree, and turns them into lookup tables for the document's own properties.
 * inspect_extension_schemas passes each schema, property, value-type and field object through
 * SchemaObject and collects the numbers of the failed checks.
 * extension_schema_property_definitions separately builds, per schema namespace, the declared
 * property types and the declared value types. The last two entry points take that result and
 * report, by property key, each property outside the predefined namespaces that is undeclared or
 * whose value does not match its declared type. Duplicate fields are read differently: the checks
 * use a field's first occurrence, the per-item passes use every array occurrence, and the tables
 * use the last array.
 */
#include "karvel/xmp/extension_schemas.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "karvel/xmp/packet_properties.hpp"
#include "karvel/xmp/predefined_schemas.hpp"
#include "karvel/xmp/xmp_property.hpp"

namespace karvel {
namespace {

using xml::XmlNode;
using KnownTypes = std::set<std::string, std::less<>>;
using FailedTests = std::set<std::uint8_t>;

// Namespaces of the schema, property, value-type and field objects; inside such an object, a field
// in any other namespace fails test 1.
constexpr std::string_view SCHEMA_NS = "http://www.aiim.org/pdfa/ns/schema#";
constexpr std::string_view PROPERTY_NS = "http://www.aiim.org/pdfa/ns/property#";
constexpr std::string_view TYPE_NS = "http://www.aiim.org/pdfa/ns/type#";
constexpr std::string_view FIELD_NS = "http://www.aiim.org/pdfa/ns/field#";

// The field names each object kind may use; any other name fails test 1.
constexpr std::array<std::string_view, 5> SCHEMA_FIELDS = {
    "schema", "namespaceURI", "prefix", "property", "valueType"};
constexpr std::array<std::string_view, 4> PROPERTY_FIELDS = {
    "name", "valueType", "category", "description"};
constexpr std::array<std::string_view, 5> TYPE_FIELDS = {
    "type", "namespaceURI", "prefix", "description", "field"};
constexpr std::array<std::string_view, 3> FIELD_FIELDS = {"name", "valueType", "description"};

// Type keys that are always accepted; each schema adds its declared types to these.
constexpr std::array<std::string_view, 28> BASE_TYPES = {
    "agentname", "any", "boolean", "cfapattern", "colorant", "date", "devicesettings",
    "dimensions", "flash", "gpscoordinate", "integer", "job", "lang alt", "locale", "mimetype",
    "oecf/sfr", "propername", "rational", "real", "renditionclass", "resourceevent",
    "resourceref", "text", "thumbnail", "uri", "url", "version", "xpath",
};

// One schema, property, value-type or field object: the fields of an array
// item, which may be written inside an rdf:Description of its own.
class SchemaObject {
public:
    // The object's child properties are read once here, after the item is unwrapped.
    explicit SchemaObject(XmlNode item) : fields_(child_properties(unwrapped(item))) {}

    std::vector<XmpProperty> fields(std::string_view namespace_uri, std::string_view name) const {
        std::vector<XmpProperty> found;
        for (const XmpProperty& field : fields_) {
            if (is(field, namespace_uri, name)) found.push_back(field);
        }
        return found;
    }

    std::optional<XmpProperty> first_field(std::string_view namespace_uri,
                                           std::string_view name) const {
        for (const XmpProperty& field : fields_) {
            if (is(field, namespace_uri, name)) return field;
        }
        return std::nullopt;
    }

    // The last field of that name that holds an array.
    std::optional<XmpProperty> last_array(std::string_view namespace_uri,
                                          std::string_view name) const {
        // Keeps overwriting, so the latest array wins.
        std::optional<XmpProperty> last;
        for (const XmpProperty& field : fields_) {
            if (is(field, namespace_uri, name) && field.array_kind()) last = field;
        }
        return last;
    }

    std::optional<std::string_view> field_value(std::string_view namespace_uri,
                                                std::string_view name) const {
        const auto field = first_field(namespace_uri, name);
        if (!field) return std::nullopt;
        return field->value();
    }

    bool has_undefined_fields(std::string_view namespace_uri,
                              std::span<const std::string_view> names) const {
        // True if any field lies outside namespace_uri or is not among names; an object with no
        // fields has none.
        return std::ranges::any_of(fields_, [&](const XmpProperty& field) {
            return field.namespace_uri() != namespace_uri ||
                   std::ranges::find(names, field.name()) == names.end();
        });
    }

    // The first field of that name is simple and written with `prefix`.
    bool has_simple_field(std::string_view namespace_uri, std::string_view name,
                          std::string_view prefix) const {
        // Only the first occurrence is checked; later duplicates are ignored here.
        const auto field = first_field(namespace_uri, name);
        return field && field->is_simple() && field->prefix() == prefix;
    }

    // Each named field is present, its first occurrence simple.
    bool has_simple_fields(std::string_view namespace_uri,
                           std::span<const std::string_view> names) const {
        // Unlike has_simple_field, the prefix is not checked.
        return std::ranges::all_of(names, [&](std::string_view name) {
            const auto field = first_field(namespace_uri, name);
            return field && field->is_simple();
        });
    }

private:
    static bool is(const XmpProperty& field, std::string_view namespace_uri,
                   std::string_view name) {
        return field.name() == name && field.namespace_uri() == namespace_uri;
    }

    static XmlNode unwrapped(XmlNode item) {
        const auto parse_type = item.attribute(RDF_NAMESPACE, "parseType");
        // An item marked rdf:parseType="Resource" holds its fields directly.
        if (parse_type && parse_type->value() == "Resource") return item;
        std::optional<XmlNode> only;
        for (const XmlNode child : item.children()) {
            if (!child.is_element()) continue;
            // With two or more element children, the item itself holds the fields.
            if (only) return item;
            only = child;
        }
        // A single rdf:Description child is the container; any other lone child leaves the item as
        // it is.
        return only && only->is(RDF_NAMESPACE, "Description") ? *only : item;
    }

    std::vector<XmpProperty> fields_;
};

// Absent, or a Seq (written with `prefix`, or without one) whose every item passes.
template <class ItemTest>
bool optional_sequence_is_valid(const std::optional<XmpProperty>& sequence,
                                std::string_view prefix, ItemTest item_test) {
    // A missing sequence passes; the callers pass only the first field of the name.
    if (!sequence) return true;
    const auto written = sequence->prefix();
    // An unprefixed sequence passes the prefix test.
    if (written && *written != prefix) return false;
    // A Bag, an Alt or a simple value fails.
    if (sequence->array_kind() != ArrayKind::Seq) return false;
    return std::ranges::all_of(sequence->array_items(),
                               [&](XmlNode item) { return item_test(SchemaObject(item)); });
}

// The items of every field of that name that holds an array.
template <class Visit>
void for_each_array_item(const SchemaObject& object, std::string_view namespace_uri,
                         std::string_view name, Visit visit) {
    // Every occurrence of the name is visited, so duplicated arrays all get item checks, while
    // optional_sequence_is_valid sees only the first.
    for (const XmpProperty& field : object.fields(namespace_uri, name)) {
        if (!field.array_kind()) continue;
        for (const XmlNode item : field.array_items()) visit(SchemaObject(item));
    }
}

// Starts from BASE_TYPES and adds each declared pdfaType:type through xmp_type_key, so a property
// or field may name either; an item without a type adds nothing.
KnownTypes known_types(const SchemaObject& schema) {
    KnownTypes known(BASE_TYPES.begin(), BASE_TYPES.end());
    for (const XmpProperty& sequence : schema.fields(SCHEMA_NS, "valueType")) {
        for (const XmlNode item : sequence.array_items()) {
            if (const auto type = SchemaObject(item).field_value(TYPE_NS, "type")) {
                known.insert(xmp_type_key(*type));
            }
        }
    }
    return known;
}

// A field written with `prefix` whose value is a type the schema knows.
bool has_known_type(const SchemaObject& object, std::string_view namespace_uri,
                    std::string_view prefix, const KnownTypes& known) {
    // The prefix test and the value both come from the same first occurrence.
    if (!object.has_simple_field(namespace_uri, "valueType", prefix)) return false;
    const auto type = object.field_value(namespace_uri, "valueType");
    return type && xmp_type_is_known(*type, known);
}

void inspect_field(const SchemaObject& field, const KnownTypes& known, FailedTests& failed) {
    // failed is a set, so a test that fails in several objects is recorded once.
    if (field.has_undefined_fields(FIELD_NS, FIELD_FIELDS)) failed.insert(1);
    if (!field.has_simple_field(FIELD_NS, "name", "pdfaField")) failed.insert(17);
    if (!has_known_type(field, FIELD_NS, "pdfaField", known)) failed.insert(18);
    if (!field.has_simple_field(FIELD_NS, "description", "pdfaField")) failed.insert(19);
}

void inspect_value_type(const SchemaObject& type, const KnownTypes& known, FailedTests& failed) {
    if (type.has_undefined_fields(TYPE_NS, TYPE_FIELDS)) failed.insert(1);
    constexpr std::array<std::pair<std::uint8_t, std::string_view>, 4> REQUIRED = {{
        {12, "type"}, {13, "namespaceURI"}, {14, "prefix"}, {15, "description"},
    }};
    for (const auto& [test, name] : REQUIRED) {
        if (!type.has_simple_field(TYPE_NS, name, "pdfaType")) failed.insert(test);
    }
    // The structural check for test 16 requires only the three field names, each present and
    // simple, with no prefix check.
    const auto is_field = [](const SchemaObject& field) {
        return !field.has_undefined_fields(FIELD_NS, FIELD_FIELDS) &&
               field.has_simple_fields(FIELD_NS, FIELD_FIELDS);
    };
    // Only the first pdfaType:field is judged here; after that, every item of every such array is
    // inspected.
    if (!optional_sequence_is_valid(type.first_field(TYPE_NS, "field"), "pdfaType", is_field)) {
        failed.insert(16);
    }
    for_each_array_item(type, TYPE_NS, "field", [&](const SchemaObject& field) {
        inspect_field(field, known, failed);
    });
}

void inspect_property(const SchemaObject& property, const KnownTypes& known,
                      FailedTests& failed) {
    if (property.has_undefined_fields(PROPERTY_NS, PROPERTY_FIELDS)) failed.insert(1);
    if (!property.has_simple_field(PROPERTY_NS, "name", "pdfaProperty")) failed.insert(8);
    if (!has_known_type(property, PROPERTY_NS, "pdfaProperty", known)) failed.insert(9);
    // A missing category compares unequal to both words, so it fails test 10 as well.
    const auto category = property.field_value(PROPERTY_NS, "category");
    if (!property.has_simple_field(PROPERTY_NS, "category", "pdfaProperty") ||
        (category != "internal" && category != "external")) {
        failed.insert(10);
    }
    if (!property.has_simple_field(PROPERTY_NS, "description", "pdfaProperty")) {
        failed.insert(11);
    }
}

void inspect_schema_definition(const SchemaObject& schema, FailedTests& failed) {
    if (schema.has_undefined_fields(SCHEMA_NS, SCHEMA_FIELDS)) failed.insert(1);
    constexpr std::array<std::pair<std::uint8_t, std::string_view>, 3> REQUIRED = {{
        {3, "schema"}, {4, "namespaceURI"}, {5, "prefix"},
    }};
    for (const auto& [test, name] : REQUIRED) {
        if (!schema.has_simple_field(SCHEMA_NS, name, "pdfaSchema")) failed.insert(test);
    }
    // Computed once per schema and shared by all of its properties and value types.
    const KnownTypes known = known_types(schema);

    const auto is_property = [](const SchemaObject& property) {
        return !property.has_undefined_fields(PROPERTY_NS, PROPERTY_FIELDS) &&
               property.has_simple_fields(PROPERTY_NS, PROPERTY_FIELDS);
    };
    if (!optional_sequence_is_valid(schema.first_field(SCHEMA_NS, "property"), "pdfaSchema",
                                    is_property)) {
        failed.insert(6);
    }
    // field is left out, so a value type without fields still passes test 7.
    constexpr std::array<std::string_view, 4> REQUIRED_TYPE_FIELDS = {
        "type", "namespaceURI", "prefix", "description"};
    const auto is_value_type = [&](const SchemaObject& type) {
        return !type.has_undefined_fields(TYPE_NS, TYPE_FIELDS) &&
               type.has_simple_fields(TYPE_NS, REQUIRED_TYPE_FIELDS);
    };
    if (!optional_sequence_is_valid(schema.first_field(SCHEMA_NS, "valueType"), "pdfaSchema",
                                    is_value_type)) {
        failed.insert(7);
    }
    // The per-item checks run even when test 6 or 7 has already failed, adding their own numbers.
    for_each_array_item(schema, SCHEMA_NS, "property", [&](const SchemaObject& property) {
        inspect_property(property, known, failed);
    });
    for_each_array_item(schema, SCHEMA_NS, "valueType", [&](const SchemaObject& type) {
        inspect_value_type(type, known, failed);
    });
}

// The declared types of one schema, by type key.
ExtensionTypes declared_types(const std::optional<XmpProperty>& sequence) {
    ExtensionTypes types;
    // No valueType array means no declared types.
    if (!sequence) return types;
    for (const XmlNode item : sequence->array_items()) {
        const SchemaObject type(item);
        const auto name = type.field_value(TYPE_NS, "type");
        if (!name) continue;
        std::map<std::string, std::string, std::less<>> fields;
        if (const auto field_sequence = type.last_array(TYPE_NS, "field")) {
            for (const XmlNode field_item : field_sequence->array_items()) {
                const SchemaObject field(field_item);
                const auto field_name = field.field_value(FIELD_NS, "name");
                const auto field_type = field.field_value(FIELD_NS, "valueType");
                if (field_name && field_type) {
                    // A later field with the same name replaces the earlier type.
                    fields.insert_or_assign(std::string(*field_name), std::string(*field_type));
                }
            }
        }
        // A type without fields is simple. A type with fields is structured and needs a
        // namespaceURI; without one, the whole type is dropped.
        ExtensionTypeDefinition definition = SimpleExtensionType{};
        if (!fields.empty()) {
            const auto namespace_uri = type.field_value(TYPE_NS, "namespaceURI");
            if (!namespace_uri) continue;
            definition = StructuredExtensionType{std::string(*namespace_uri), std::move(fields)};
        }
        // A later declaration with the same key replaces the earlier one.
        types.insert_or_assign(xmp_type_key(*name), std::move(definition));
    }
    return types;
}

// A property outside the predefined schemas is judged against the declarations.
bool is_extension_property(const XmpProperty& property, bool pdfa_2_or_3) {
    const auto namespace_uri = property.namespace_uri();
    // A property without a namespace is never an extension property; pdfa_2_or_3 is passed on to
    // decide which namespaces count as predefined.
    return namespace_uri && !predefined_xmp2004_namespace(*namespace_uri, pdfa_2_or_3);
}

// The declared value type of the property, if any.
std::optional<std::string_view> declared_type(const ExtensionSchemaDefinitions& definitions,
                                              const XmpProperty& property) {
    // namespace_uri() must be present; the callers ensure this through is_extension_property.
    const auto schema = definitions.properties.find(*property.namespace_uri());
    if (schema == definitions.properties.end()) return std::nullopt;
    const auto declared = schema->second.find(property.name());
    if (declared == schema->second.end()) return std::nullopt;
    return declared->second;
}

}  // namespace

std::set<std::uint8_t> inspect_extension_schemas(XmlNode rdf) {
    FailedTests failed;
    // Only top-level pdfaExtension:schemas properties are inspected, and every such container is
    // checked. The result is empty when no test fails or no container exists.
    for (const XmpProperty& container : top_level_properties(rdf)) {
        if (container.namespace_uri() != PDFA_EXTENSION_NAMESPACE ||
            container.name() != "schemas") {
            continue;
        }
        // A wrong array kind or prefix fails test 2 but does not stop the item checks.
        if (container.array_kind() != ArrayKind::Bag || container.prefix() != "pdfaExtension") {
            failed.insert(2);
        }
        for (const XmlNode item : container.array_items()) {
            inspect_schema_definition(SchemaObject(item), failed);
        }
    }
    return failed;
}

ExtensionSchemaDefinitions extension_schema_property_definitions(XmlNode rdf) {
    ExtensionSchemaDefinitions definitions;
    // Unlike the inspection, containers come from property_nodes, and their array kind and prefix
    // are not checked.
    for (const XmlNode container : property_nodes(rdf, PDFA_EXTENSION_NAMESPACE, "schemas")) {
        for (const XmlNode item : XmpProperty(container).array_items()) {
            const SchemaObject schema(item);
            const auto namespace_uri = schema.field_value(SCHEMA_NS, "namespaceURI");
            // A schema needs a namespaceURI and a property array to contribute; otherwise its
            // value types are ignored too.
            if (!namespace_uri) continue;
            const auto property_sequence = schema.last_array(SCHEMA_NS, "property");
            if (!property_sequence) continue;

            ExtensionTypes types = declared_types(schema.last_array(SCHEMA_NS, "valueType"));
            // A property's type counts only if it is a base type or a key declared in this
            // schema's own valueType array.
            KnownTypes acceptable(BASE_TYPES.begin(), BASE_TYPES.end());
            for (const auto& entry : types) acceptable.insert(entry.first);

            std::map<std::string, std::string, std::less<>> properties;
            for (const XmlNode property_item : property_sequence->array_items()) {
                const SchemaObject property(property_item);
                const auto name = property.field_value(PROPERTY_NS, "name");
                const auto type = property.field_value(PROPERTY_NS, "valueType");
                // Properties with an unknown type are left out, so they later read as undefined;
                // emplace keeps the first of two properties with the same name.
                if (name && type && xmp_type_is_known(*type, acceptable)) {
                    properties.emplace(std::string(*name), std::string(*type));
                }
            }
            // A later schema with the same namespace replaces both of its tables.
            definitions.properties.insert_or_assign(std::string(*namespace_uri),
                                                    std::move(properties));
            definitions.types.insert_or_assign(std::string(*namespace_uri), std::move(types));
        }
    }
    return definitions;
}

XmpKeySet inspect_undefined_extension_xmp_properties(XmlNode rdf,
                                                     const ExtensionSchemaDefinitions& definitions,
                                                     bool pdfa_2_or_3) {
    XmpKeySet undefined;
    for (const XmpProperty& property : xmp_properties(rdf)) {
        // Properties in predefined namespaces are not judged.
        if (!is_extension_property(property, pdfa_2_or_3)) continue;
        if (!declared_type(definitions, property)) {
            undefined.insert(xmp_property_key(*property.namespace_uri(), property.name()));
        }
    }
    return undefined;
}

XmpKeySet inspect_extension_xmp_value_types(XmlNode rdf,
                                            const ExtensionSchemaDefinitions& definitions,
                                            bool pdfa_2_or_3) {
    XmpKeySet invalid;
    for (const XmpProperty& property : xmp_properties(rdf)) {
        if (!is_extension_property(property, pdfa_2_or_3)) continue;
        const std::string_view namespace_uri = *property.namespace_uri();
        std::string key = xmp_property_key(namespace_uri, property.name());
        const auto type = declared_type(definitions, property);
        if (!type) {
            // An undeclared property is reported here too, with " (undefined)" after its key.
            invalid.insert(key.append(" (undefined)"));
            continue;
        }
        const auto types = definitions.types.find(namespace_uri);
        // Null when the namespace has no type table; value_type_matches receives the pointer as it
        // is.
        const ExtensionTypes* declared =
            types == definitions.types.end() ? nullptr : &types->second;
        if (!value_type_matches(property, *type, declared)) {
            // A mismatch is reported as the key followed by the declared type in parentheses.
            invalid.insert(key.append(" (").append(*type).append(")"));
        }
    }
    return invalid;
}

}  // namespace karvel
