/*
 * Keeps tables of predefined XMP properties, grouped by namespace and value type, and answers
 * lookups over them: the type key of a property, whether a namespace is predefined, and a flat
 * listing of every entry. Every lookup goes through any_group. When the pdfa_2_or_3 flag is set,
 * any_group visits the later groups first and then the original groups, and it stops at the first
 * group the visitor accepts. So with the flag on, a name listed in both tables, such as
 * GPSMeasureMode (integer, later text), resolves to the later type. The two inspect functions walk
 * the properties under an rdf node and collect keys that are undefined in a predefined namespace
 * or whose values fail their type.
 */
#include "karvel/xmp/predefined_schemas.hpp"

#include <array>

#include "karvel/xmp/packet_properties.hpp"
#include "karvel/xmp/value_types.hpp"
#include "karvel/xmp/xmp_property.hpp"

namespace karvel {
namespace {

// The properties of one namespace that share a value type.
struct PropertyGroup {
    // Compared by exact string equality against the caller's namespace URI.
    std::string_view namespace_uri;
    // A type key in the lowercase form value_type_matches interprets, for example "seq integer" or
    // "lang alt".
    std::string_view value_type;
    // Local names, each followed by one space but the last.
    std::string_view names;
};

// Namespace URIs used in the tables; a lookup URI must equal one of these character for character
// to count as predefined.
constexpr std::string_view EXIF = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view EXIF_AUX = "http://ns.adobe.com/exif/1.0/aux/";
constexpr std::string_view PDF = "http://ns.adobe.com/pdf/1.3/";
constexpr std::string_view PHOTOSHOP = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view TIFF = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view BASIC = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view BASIC_JOB = "http://ns.adobe.com/xap/1.0/bj/";
constexpr std::string_view MEDIA_MANAGEMENT = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view RIGHTS = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view PAGED_TEXT = "http://ns.adobe.com/xap/1.0/t/pg/";
constexpr std::string_view DUBLIN_CORE = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view PDFA_ID = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view DYNAMIC_MEDIA = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
constexpr std::string_view CAMERA_RAW = "http://ns.adobe.com/camera-raw-settings/1.0/";

// The XMP 2004 schemas, always searched.
constexpr PropertyGroup ORIGINAL_PROPERTIES[] = {
    {EXIF, "rational",
     "ApertureValue BrightnessValue CompressedBitsPerPixel DigitalZoomRatio "
     "ExposureBiasValue ExposureIndex ExposureTime FNumber FlashEnergy FocalLength "
     "FocalPlaneXResolution FocalPlaneYResolution GPSAltitude GPSDOP GPSDestBearing "
     "GPSDestDistance GPSImgDirection GPSSpeed GPSTrack MaxApertureValue ShutterSpeedValue "
     "SubjectDistance"},
    {EXIF, "cfapattern", "CFAPattern"},
    {EXIF, "integer",
     "ColorSpace Contrast CustomRendered ExposureMode ExposureProgram FileSource "
     "FocalLengthIn35mmFilm FocalPlaneResolutionUnit GPSAltitudeRef GPSDifferential "
     "GPSMeasureMode GainControl LightSource MeteringMode PixelXDimension PixelYDimension "
     "Saturation SceneCaptureType SceneType SensingMethod Sharpness SubjectDistanceRange "
     "WhiteBalance"},
    {EXIF, "seq integer", "ComponentsConfiguration ISOSpeedRatings SubjectArea SubjectLocation"},
    {EXIF, "date", "DateTimeDigitized DateTimeOriginal GPSTimeStamp"},
    {EXIF, "devicesettings", "DeviceSettingDescription"},
    {EXIF, "text",
     "ExifVersion FlashpixVersion GPSAreaInformation GPSDestBearingRef GPSDestDistanceRef "
     "GPSImgDirectionRef GPSMapDatum GPSProcessingMethod GPSSatellites GPSSpeedRef GPSStatus "
     "GPSTrackRef GPSVersionID ImageUniqueID MakerNote RelatedSoundFile SpectralSensitivity"},
    {EXIF, "flash", "Flash"},
    {EXIF, "gpscoordinate", "GPSDestLatitude GPSDestLongitude GPSLatitude GPSLongitude"},
    {EXIF, "oecf/sfr", "OECF SpatialFrequencyResponse"},
    {EXIF, "lang alt", "UserComment"},
    {PDF, "text", "Keywords PDFVersion"},
    {PDF, "agentname", "Producer"},
    {PHOTOSHOP, "text",
     "AuthorsPosition Category City Country Credit Headline Instructions Source State "
     "SupplementalCategories TransmissionReference"},
    {PHOTOSHOP, "propername", "CaptionWriter"},
    {PHOTOSHOP, "date", "DateCreated"},
    {PHOTOSHOP, "integer", "Urgency"},
    {TIFF, "propername", "Artist Make Model"},
    {TIFF, "seq integer", "BitsPerSample TransferFunction YCbCrSubSampling"},
    {TIFF, "integer",
     "Compression ImageLength ImageWidth Orientation PhotometricInterpretation "
     "PlanarConfiguration ResolutionUnit SamplesPerPixel YCbCrPositioning"},
    {TIFF, "lang alt", "Copyright ImageDescription"},
    {TIFF, "date", "DateTime"},
    {TIFF, "seq rational",
     "PrimaryChromaticities ReferenceBlackWhite WhitePoint YCbCrCoefficients"},
    {TIFF, "agentname", "Software"},
    {TIFF, "rational", "XResolution YResolution"},
    {BASIC_JOB, "bag job", "JobRef"},
    {MEDIA_MANAGEMENT, "resourceref", "DerivedFrom ManagedFrom RenditionOf"},
    {MEDIA_MANAGEMENT, "uri", "DocumentID InstanceID ManageTo ManageUI"},
    {MEDIA_MANAGEMENT, "seq resourceevent", "History"},
    {MEDIA_MANAGEMENT, "url", "LastURL"},
    {MEDIA_MANAGEMENT, "agentname", "Manager"},
    {MEDIA_MANAGEMENT, "text", "ManagerVariant RenditionParams VersionID"},
    {MEDIA_MANAGEMENT, "renditionclass", "RenditionClass"},
    {MEDIA_MANAGEMENT, "integer", "SaveID"},
    {MEDIA_MANAGEMENT, "seq version", "Versions"},
    {RIGHTS, "url", "Certificate WebStatement"},
    {RIGHTS, "boolean", "Marked"},
    {RIGHTS, "bag propername", "Owner"},
    {RIGHTS, "lang alt", "UsageTerms"},
    {PAGED_TEXT, "dimensions", "MaxPageSize"},
    {PAGED_TEXT, "integer", "NPages"},
    {BASIC, "bag text", "Advisory Identifier"},
    {BASIC, "url", "BaseURL"},
    {BASIC, "date", "CreateDate MetadataDate ModifyDate"},
    {BASIC, "agentname", "CreatorTool"},
    {BASIC, "text", "Nickname"},
    {BASIC, "alt thumbnail", "Thumbnails"},
    {DUBLIN_CORE, "bag propername", "contributor publisher"},
    {DUBLIN_CORE, "text", "coverage identifier source"},
    {DUBLIN_CORE, "seq propername", "creator"},
    {DUBLIN_CORE, "seq date", "date"},
    {DUBLIN_CORE, "lang alt", "description rights title"},
    {DUBLIN_CORE, "mimetype", "format"},
    {DUBLIN_CORE, "bag locale", "language"},
    {DUBLIN_CORE, "bag text", "relation subject type"},
    {PDFA_ID, "text", "amd conformance"},
    {PDFA_ID, "integer", "part"},
};

// The later schemas of PDF/A-2 and PDF/A-3, searched first there.
constexpr PropertyGroup LATER_PROPERTIES[] = {
    {PDFA_ID, "text", "corr"},
    {BASIC, "text", "Label"},
    {BASIC, "real", "Rating"},
    {PAGED_TEXT, "bag font", "Fonts"},
    {PAGED_TEXT, "seq colorant", "Colorants"},
    {PAGED_TEXT, "seq text", "PlateNames"},
    {DYNAMIC_MEDIA, "projectlink", "projectRef"},
    {DYNAMIC_MEDIA, "text",
     "videoFrameRate videoCompressor audioCompressor speakerPlacement tapeName altTapeName "
     "scene shotName shotLocation logComment artist album genre copyright composer engineer "
     "instrument videoPixelDepth videoColorSpace videoAlphaMode videoFieldOrder pullDown "
     "audioSampleType audioChannelType key stretchMode timeSignature scaleType"},
    {DYNAMIC_MEDIA, "dimensions", "videoFrameSize"},
    {DYNAMIC_MEDIA, "rational", "videoPixelAspectRatio fileDataRate"},
    {DYNAMIC_MEDIA, "boolean", "videoAlphaUnityIsTransparent loop"},
    {DYNAMIC_MEDIA, "colorant", "videoAlphaPremultipleColor"},
    {DYNAMIC_MEDIA, "integer", "audioSampleRate trackNumber"},
    {DYNAMIC_MEDIA, "timecode", "startTimecode altTimecode"},
    {DYNAMIC_MEDIA, "time", "duration introTime outCue relativeTimestamp"},
    {DYNAMIC_MEDIA, "date", "shotDate videoModDate audioModDate metadataModDate releaseDate"},
    {DYNAMIC_MEDIA, "seq marker", "markers"},
    {DYNAMIC_MEDIA, "bag media", "contributedMedia"},
    {DYNAMIC_MEDIA, "uri", "absPeakAudioFilePath relativePeakAudioFilePath"},
    {DYNAMIC_MEDIA, "real", "tempo numberOfBeats"},
    {DYNAMIC_MEDIA, "timescalestretch", "timeScaleParams"},
    {DYNAMIC_MEDIA, "resamplestretch", "resampleParams"},
    {DYNAMIC_MEDIA, "beatsplicestretch", "beatSpliceParams"},
    {CAMERA_RAW, "boolean",
     "AutoBrightness AutoContrast AutoExposure AutoShadows HasCrop HasSettings"},
    {CAMERA_RAW, "integer",
     "BlueHue BlueSaturation Brightness ChromaticAberrationB ChromaticAberrationR "
     "ColorNoiseReduction Contrast CropUnits GreenHue GreenSaturation LuminanceSmoothing "
     "RedHue RedSaturation Saturation Shadows ShadowTint Sharpness Temperature Tint "
     "VignetteAmount VignetteMidpoint"},
    {CAMERA_RAW, "text", "CameraProfile RawFileName ToneCurveName Version WhiteBalance"},
    {CAMERA_RAW, "real",
     "CropTop CropLeft CropBottom CropRight CropAngle CropWidth CropHeight Exposure"},
    {CAMERA_RAW, "seq text", "ToneCurve"},
    {EXIF_AUX, "text", "Lens SerialNumber"},
    {PHOTOSHOP, "bag text", "SupplementalCategories"},
    {EXIF, "text", "ExifVersion FlashpixVersion GPSMeasureMode"},
};

// Calls `visit` with each group in search order until it returns true.
template <class Visit>
bool any_group(bool pdfa_2_or_3, Visit visit) {
    // Visiting the later groups first lets their types override the original entries for names
    // present in both tables.
    if (pdfa_2_or_3) {
        for (const PropertyGroup& group : LATER_PROPERTIES) {
            if (visit(group)) return true;
        }
    }
    for (const PropertyGroup& group : ORIGINAL_PROPERTIES) {
        if (visit(group)) return true;
    }
    return false;
}

// Walks the space-separated list token by token. With names "Keywords PDFVersion" and name
// "PDFVersion", the first token "Keywords" fails, the prefix up to and including the space is
// removed, and then find returns npos, so substr(0, npos) is the whole remainder "PDFVersion",
// which matches. An empty list returns false.
bool lists_name(std::string_view names, std::string_view name) noexcept {
    while (!names.empty()) {
        const std::size_t space = names.find(' ');
        if (names.substr(0, space) == name) return true;
        // The last token has been compared, so stop rather than remove past the end.
        if (space == names.npos) break;
        names.remove_prefix(space + 1);
    }
    return false;
}

}  // namespace

// Builds the "{namespace}name" form used both as the set key and as the left side of listing
// lines; the extra 2 reserves room for the braces.
std::string xmp_property_key(std::string_view namespace_uri, std::string_view name) {
    std::string key;
    key.reserve(namespace_uri.size() + name.size() + 2);
    key.append("{").append(namespace_uri).append("}").append(name);
    return key;
}

// Emits one "{namespace}name=type" line per listed name, in search order. With the flag on, a name
// in both tables yields two lines, the later type first.
std::vector<std::string> predefined_xmp2004_lines(bool pdfa_2_or_3) {
    std::vector<std::string> lines;
    // The visitor always returns false, so every group of both tables is visited.
    any_group(pdfa_2_or_3, [&lines](const PropertyGroup& group) {
        std::string_view names = group.names;
        while (!names.empty()) {
            const std::size_t space = names.find(' ');
            std::string line = xmp_property_key(group.namespace_uri, names.substr(0, space));
            line.append("=").append(group.value_type);
            lines.push_back(std::move(line));
            // On the last token find returns npos, so the whole remainder is dropped and the loop
            // ends; otherwise the token and its space are dropped.
            names.remove_prefix(space == names.npos ? names.size() : space + 1);
        }
        return false;
    });
    return lines;
}

// Returns the value type of the first group, in search order, whose namespace equals namespace_uri
// and whose names list name; nullopt when there is none.
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri,
                                                        std::string_view name,
                                                        bool pdfa_2_or_3) noexcept {
    std::optional<std::string_view> type;
    any_group(pdfa_2_or_3, [&](const PropertyGroup& group) {
        // Both the namespace and the name must match; a name listed under another namespace is
        // skipped.
        if (group.namespace_uri != namespace_uri || !lists_name(group.names, name)) return false;
        type = group.value_type;
        return true;
    });
    return type;
}

// True when any searched group uses the namespace. With the flag off, the dynamic-media,
// camera-raw and aux namespaces are only in the later table, so they are not predefined.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool pdfa_2_or_3) noexcept {
    return any_group(pdfa_2_or_3, [namespace_uri](const PropertyGroup& group) {
        return group.namespace_uri == namespace_uri;
    });
}

// Collects the keys of properties that sit in a predefined namespace but are not listed there.
// Properties in other namespaces, or with no namespace, are ignored.
XmpKeySet inspect_predefined_xmp_properties(xml::XmlNode rdf, bool pdfa_2_or_3) {
    XmpKeySet invalid;
    for (const XmpProperty& property : xmp_properties(rdf)) {
        const auto namespace_uri = property.namespace_uri();
        if (!namespace_uri || !predefined_xmp2004_namespace(*namespace_uri, pdfa_2_or_3)) continue;
        if (!predefined_xmp2004_type(*namespace_uri, property.name(), pdfa_2_or_3)) {
            invalid.insert(xmp_property_key(*namespace_uri, property.name()));
        }
    }
    return invalid;
}

// Collects "{namespace}name (type)" for a predefined property whose value does not match its type
// key, and "{namespace}name (undefined)" for an unlisted name in a predefined namespace.
XmpKeySet inspect_predefined_xmp_value_types(xml::XmlNode rdf, bool pdfa_2_or_3) {
    XmpKeySet invalid;
    for (const XmpProperty& property : xmp_properties(rdf)) {
        const auto namespace_uri = property.namespace_uri();
        if (!namespace_uri) continue;
        const auto type = predefined_xmp2004_type(*namespace_uri, property.name(), pdfa_2_or_3);
        if (type) {
            if (!value_type_matches(property, *type)) {
                invalid.insert(xmp_property_key(*namespace_uri, property.name())
                                   .append(" (")
                                   .append(*type)
                                   .append(")"));
            }
        } else if (predefined_xmp2004_namespace(*namespace_uri, pdfa_2_or_3)) {
            // Reached only when no type was found, so a property outside every predefined
            // namespace adds nothing.
            invalid.insert(
                xmp_property_key(*namespace_uri, property.name()).append(" (undefined)"));
        }
    }
    return invalid;
}

}  // namespace karvel
