#pragma once
/// The request values every HTTP input of a session shares: header lines, user agent, referer and host rules.

#include <string>
#include <vector>

namespace player::input {

struct HttpSettings {
    std::string headerText; // whole lines, each ending in CR LF (the login cookie line)
    std::string userAgent;
    std::string referer;
    bool noRange = false; // ask for no range beyond offset 0
    /// The host the session's source names; its header text goes only there and to the own-source hosts.
    std::string sourceHost;
    /// A CA bundle to check TLS peers against in place of the system's (a deployment setting).
    std::string caFile;
    /// Prefixes of the service's own hosts (scheme, host and optional port).
    std::vector<std::string> ownSourcePrefixes;
};

/// The values in force; set by the engine at session start, cleared at its end.
HttpSettings httpSettings();
void setHttpSettings(HttpSettings settings);
void clearHttpSession();

/// Deployment values that outlive sessions.
void setOwnSourcePrefixes(std::vector<std::string> prefixes);
void setCaFile(std::string path);
void setNoRangePrefix(std::string prefix);
std::string noRangePrefix();

bool hasOwnSourcePrefix(const std::string& url);
/// The host of an URL ("" when it has none).
std::string hostOf(const std::string& url);
bool startsWithNoCase(const std::string& text, const std::string& prefix);
bool isHttpUrl(const std::string& url);

} // namespace player::input
