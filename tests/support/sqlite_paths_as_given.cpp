#include "support/sqlite_paths_as_given.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

#include <unistd.h>

namespace testsupport {

namespace {

sqlite3_vfs* gResolving = nullptr;
// Static: a connection opened through it keeps using it after it is no longer the default.
sqlite3_vfs gAsGiven{};

int fullPathAsGiven(sqlite3_vfs*, const char* path, int size, char* out)
{
    std::string full = path;
    if (full.empty() || full.front() != '/') {
        char folder[4096];
        if (::getcwd(folder, sizeof folder) == nullptr) {
            return SQLITE_CANTOPEN;
        }
        full = std::string(folder) + '/' + full;
    }
    if (static_cast<int>(full.size()) >= size) {
        return SQLITE_CANTOPEN;
    }
    std::memcpy(out, full.c_str(), full.size() + 1);
    return SQLITE_OK;
}

} // namespace

SqlitePathsAsGiven::SqlitePathsAsGiven()
{
    sqlite3_initialize();
    gResolving = sqlite3_vfs_find(nullptr);
    gAsGiven = *gResolving; // the same files, locks and system calls: only the naming differs
    gAsGiven.pNext = nullptr;
    gAsGiven.zName = "paths-as-given";
    gAsGiven.xFullPathname = fullPathAsGiven;
    sqlite3_vfs_register(&gAsGiven, 1);
}

SqlitePathsAsGiven::~SqlitePathsAsGiven()
{
    sqlite3_vfs_register(gResolving, 1);
    sqlite3_vfs_unregister(&gAsGiven);
}

} // namespace testsupport
