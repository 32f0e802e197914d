#pragma once
/// The cloud side of the local service: the cloud API, the video service and the storage API, with their
/// state in the service's store.

#include <filesystem>
#include <memory>
#include <string>

namespace devservice {

class Service;

/// Registers the cloud endpoints on the service's router (made for every Service by installEndpoints).
void addCloudEndpoints(Service& service);

namespace cloud {

class Cloud;

/// The app's deployment values, whose keys the cloud shares with the app: deployment.json in the resource folder
/// the app itself would read (see platform::Bundle::findResourcePath); it may be missing.
std::filesystem::path deploymentFile();

/// The cloud state of a service whose endpoints are installed; null otherwise.
std::shared_ptr<Cloud> cloudOf(Service& service);

/// Makes the starter content of a first start in the background: pictures, themes, music, tags,
/// banners, users with published videos and a dated album for every new user. The program calls it
/// once the service has started; tests that need none of it never pay for it.
void startStarterContent(Service& service);

/// A login token for a user (made when the uid is new), as the login service hands it to the app.
std::string issueToken(Service& service, const std::string& uid, const std::string& name);

/// Stores `count` photo entries for the user (made when the uid is new) in one statement, each with a place in
/// the photo list's sequence, without their bytes: a large cloud library for measuring the app against. The
/// newest is taken at `newest` (seconds since 1970; now when 0), each further one `secondsApart` earlier.
void addPhotoEntries(Service& service, const std::string& uid, int count, std::int64_t secondsApart = 1,
                     std::int64_t newest = 0);
/// The uid of the user who signed in under `name`, or empty when no such user has come to the cloud yet.
std::string uidOfUser(Service& service, const std::string& name);
/// Waits until the videos being rendered are done, and the starter content when it is being made.
void waitForRenders(Service& service);
void waitForStarterContent(Service& service);

} // namespace cloud
} // namespace devservice
