/*
 * Passes names to the shared TreeNames and reports those that are ambiguous or lead outside the
 * tree. The caller gets only a path, so the callbacks are where the reason is told; either may be
 * empty.
 */
#include "files/services_object.h"

namespace morvantis {

// The permission is kept as a reference: it must outlive this object, and later changes to it show
// in ErlaubnisHolen().
ServicesObject::ServicesObject(std::shared_ptr<TreeNames> names, const std::int16_t& permission,
                               std::function<void(const std::string& message)> onAmbiguous,
                               std::function<void(const std::string& message)> onOutside)
    : names_(std::move(names)),
      permission_(permission),
      onAmbiguous_(std::move(onAmbiguous)),
      onOutside_(std::move(onOutside)) {}

// Sets no callbacks, so here such names go unreported.
ServicesObject::ServicesObject(std::string root, const std::int16_t& permission)
    : ServicesObject(std::make_shared<TreeNames>(std::move(root)), permission) {}

std::string ServicesObject::PfadHolen(const std::string& relativeName) {
  NameResolution r = names_->resolve(relativeName);
  if (r.outcome == NameResolution::Outcome::Ambiguous && onAmbiguous_)
    onAmbiguous_(ambiguityText(relativeName, r));
  if (r.outcome == NameResolution::Outcome::Outside && onOutside_)
    onOutside_("'" + slashedName(relativeName) + "' leaves the installation tree " +
               names_->root() +
               " (by \"..\", an absolute name or a symbolic link to outside it): not opened");
  return std::move(r.path);
}

}  // namespace morvantis
