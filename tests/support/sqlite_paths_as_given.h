#pragma once
/// While it lives, SQLite opens each database by the path it is given, links and all. By default it resolves
/// the links of a path itself, and a link into another mount namespace (a SmallDisk's view(), which passes through
/// /proc/<pid>/root) then reads as this namespace's "/": the file would land beside the small disk, not on it.

namespace testsupport {

class SqlitePathsAsGiven {
public:
    SqlitePathsAsGiven();
    /// The files opened meanwhile stay open; files opened later resolve their links again.
    ~SqlitePathsAsGiven();
    SqlitePathsAsGiven(const SqlitePathsAsGiven&) = delete;
    SqlitePathsAsGiven& operator=(const SqlitePathsAsGiven&) = delete;
};

} // namespace testsupport
