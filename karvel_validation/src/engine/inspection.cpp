#include "karvel/engine/inspection.hpp"

namespace karvel {

InspectionPlan InspectionPlan::for_profile(ValidationProfile profile) noexcept {
    // The five needs that depend on the document stay open until the content pass; parts 2 and 3
    // require the resource-name check from the start.
    return InspectionPlan{
        .document_features = FeatureDemand::for_profile(profile),
        .font_details = InspectionNeed::Unknown,
        .xobjects = InspectionNeed::Unknown,
        .annotations = InspectionNeed::Unknown,
        .forms = InspectionNeed::Unknown,
        .actions = InspectionNeed::Unknown,
        .unicode_names =
            profile.is_pdfa_2_or_3() ? InspectionNeed::Required : InspectionNeed::Unknown,
    };
}

InspectionNeed InspectionPlan::after_fact(InspectionNeed need, std::optional<bool> fact) noexcept {
    if (need != InspectionNeed::Unknown || !fact) return need;
    return *fact ? InspectionNeed::Required : InspectionNeed::NotApplicable;
}

InspectionPlan InspectionPlan::after_content_discovery(std::optional<bool> fonts,
                                                       std::optional<bool> xobjects,
                                                       std::optional<bool> annotations,
                                                       std::optional<bool> forms,
                                                       std::optional<bool> actions) const noexcept {
    InspectionPlan settled = *this;
    settled.font_details = after_fact(font_details, fonts);
    settled.xobjects = after_fact(this->xobjects, xobjects);
    settled.annotations = after_fact(this->annotations, annotations);
    settled.forms = after_fact(this->forms, forms);
    settled.actions = after_fact(this->actions, actions);
    return settled;
}

}  // namespace karvel
