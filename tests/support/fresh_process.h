#pragma once
/// Running the current test again in a process of its own: for what happens once per process, as the first use of
/// a library does, or for what a process inherits at its start.

#include <QString>

#include <map>
#include <optional>

namespace testsupport {

/// True in the process that `runThisTestAgainInAFreshProcess` started.
bool inAFreshProcess();

/// Runs the current test alone in a new process of this program, with the environment changed as `changes` says
/// (a variable without a value is removed), and returns its status: 0 when it passed, -1 when it did not end by
/// itself within a minute (it is then killed with whatever it started). Its output goes to this test's output.
int runThisTestAgainInAFreshProcess(const std::map<QString, std::optional<QString>>& changes = {});

} // namespace testsupport
