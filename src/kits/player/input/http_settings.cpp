#include "kits/player/input/http_settings.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace player::input {

namespace {
std::mutex gMutex;
HttpSettings gSettings;
std::string gNoRangePrefix = "http://video.partner.invalid/";
} // namespace

HttpSettings httpSettings()
{
    std::lock_guard lock(gMutex);
    return gSettings;
}

void setHttpSettings(HttpSettings settings)
{
    std::lock_guard lock(gMutex);
    settings.ownSourcePrefixes = gSettings.ownSourcePrefixes;
    settings.caFile = gSettings.caFile;
    gSettings = std::move(settings);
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
    gSettings.ownSourcePrefixes = std::move(prefixes);
}

void setCaFile(std::string path)
{
    std::lock_guard lock(gMutex);
    gSettings.caFile = std::move(path);
}

void setNoRangePrefix(std::string prefix)
{
    std::lock_guard lock(gMutex);
    gNoRangePrefix = std::move(prefix);
}

std::string noRangePrefix()
{
    std::lock_guard lock(gMutex);
    return gNoRangePrefix;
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
