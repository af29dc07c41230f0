// A PostgreSQL server of the test process's own, from Debian's package (postgres.sh beside this
// file): started on first use, ended once the process has ended however it ends.
#pragma once

#include <string>

namespace boardtest {

// A libpq URL of a new, empty database on the process's server; empty with *notRun when this
// machine has no PostgreSQL server. A server that would not start is a failure of the test.
std::string NewPostgresDatabase(std::string* notRun);

// Stops the process's server (fast: its sessions end) and starts it again; true when done.
bool StopPostgres();
bool ResumePostgres();

}  // namespace boardtest
