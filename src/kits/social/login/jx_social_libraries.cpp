#include "kits/social/login/jx_social_libraries.h"

#include "platform/runtime/registry.h"

namespace social {

JXSocialLibraries& JXSocialLibraries::shared()
{
    return platform::shared<JXSocialLibraries>();
}

void JXSocialLibraries::add(const QString& name, std::shared_ptr<void> library)
{
    libraries_[name] = std::move(library);
}

void JXSocialLibraries::remove(const QString& name)
{
    libraries_.erase(name);
}

} // namespace social
