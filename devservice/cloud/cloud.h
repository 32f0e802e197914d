#pragma once
/// The cloud side of the local service: the cloud API, the video service and the storage API, with their
/// state in the service's store.

#include <memory>
#include <string>

namespace devservice {

class Service;

namespace cloud {

struct Options {
    /// Starter content (pictures, themes, music, users with published videos) made in the background on
    /// the first start; tests that need none of it leave it off.
    bool seed = false;
    /// The key the service signs with; empty takes the deployment value.
    std::string signingKey;
    std::string storageAppId;
};

class Cloud;

/// Registers the endpoints on the service's router; the returned object keeps the state they share and
/// must outlive the service's serving.
std::shared_ptr<Cloud> install(Service& service, Options options = {});

/// A login token for a user (made when the uid is new), as the login service hands it to the app.
std::string issueToken(Cloud& cloud, const std::string& uid, const std::string& name);

/// Waits until the videos being rendered are done; for tests and an orderly stop.
void waitForRenders(Cloud& cloud);

/// Waits until the starter content is in place.
void waitForSeed(Cloud& cloud);

} // namespace cloud
} // namespace devservice
