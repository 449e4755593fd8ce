#include "karvel/engine/inspection.hpp"

namespace karvel {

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
