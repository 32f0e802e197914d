#include "kits/player/input/http_settings.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

namespace player::input {

namespace {
std::mutex gMutex;
HttpSettings gSettings;
HttpDefaults gDefaults;
// Set by the app; absent ones fall back to the deployment's defaults.
std::optional<std::vector<std::string>> gOwnSourcePrefixes;
std::optional<std::string> gCaFile;
std::optional<std::string> gNoRangePrefix;

void applyDeploymentValues()
{
    gSettings.ownSourcePrefixes = gOwnSourcePrefixes.value_or(gDefaults.ownSourcePrefixes);
    gSettings.caFile = gCaFile.value_or(gDefaults.caFile);
}
} // namespace

HttpSettings httpSettings()
{
    std::lock_guard lock(gMutex);
    return gSettings;
}

void setHttpSettings(HttpSettings settings)
{
    std::lock_guard lock(gMutex);
    gSettings = std::move(settings);
    applyDeploymentValues();
}

void clearHttpSession()
{
    std::lock_guard lock(gMutex);
    gSettings.headerText.clear();
    gSettings.userAgent.clear();
    gSettings.referer.clear();
    gSettings.noRange = false;
    gSettings.sourceHost.clear();
}

void setOwnSourcePrefixes(std::vector<std::string> prefixes)
{
    std::lock_guard lock(gMutex);
    gOwnSourcePrefixes = std::move(prefixes);
    applyDeploymentValues();
}

void setCaFile(std::string path)
{
    std::lock_guard lock(gMutex);
    gCaFile = std::move(path);
    applyDeploymentValues();
}

void setNoRangePrefix(std::string prefix)
{
    std::lock_guard lock(gMutex);
    gNoRangePrefix = std::move(prefix);
}

std::string noRangePrefix()
{
    std::lock_guard lock(gMutex);
    return gNoRangePrefix.value_or(gDefaults.noRangePrefix);
}

void setDeploymentDefaults(HttpDefaults defaults)
{
    std::lock_guard lock(gMutex);
    gDefaults = std::move(defaults);
    applyDeploymentValues();
}

void resetAppValues()
{
    std::lock_guard lock(gMutex);
    gOwnSourcePrefixes.reset();
    gCaFile.reset();
    gNoRangePrefix.reset();
    applyDeploymentValues();
}

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool hasOwnSourcePrefix(const std::string& url)
{
    std::lock_guard lock(gMutex);
    return std::any_of(gSettings.ownSourcePrefixes.begin(), gSettings.ownSourcePrefixes.end(),
                       [&](const std::string& prefix) { return !prefix.empty() && startsWithNoCase(url, prefix); });
}

std::string hostOf(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) {
        return {};
    }
    auto start = scheme + 3;
    const auto end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        authority = authority.substr(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    if (const auto colon = authority.find(':'); colon != std::string::npos) {
        authority = authority.substr(0, colon);
    }
    std::transform(authority.begin(), authority.end(), authority.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return authority;
}

bool isHttpUrl(const std::string& url)
{
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

} // namespace player::input
