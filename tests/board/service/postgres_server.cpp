// The test process's PostgreSQL server: postgres.sh starts it and watches this process, so it
// ends when the test does, also when the test crashes.
#include "tests/board/service/postgres_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace boardtest {

namespace {

// Gives each caller a database of its own on one PostgreSQL server that is started at most once
// per process. The first call that needs the server runs postgres.sh, which prints a folder and a
// URL; the folder later serves to stop and resume the server, the URL to create databases. One
// mutex guards the shared server and its database counter, so calls from several threads take
// turns.
constexpr const char* kServerBin = "/usr/lib/postgresql/15/bin/initdb";

struct Server {
    bool started = false;
    std::string folder;
    std::string url;  // of its "board" database
    std::string why;  // when it did not start
    int databases = 0;
};

Server StartServer() {
    Server server;
    const std::string command = "bash '" BRAKKA_SOURCE_DIR
                                "/tests/board/service/postgres.sh' start " +
                                std::to_string(getpid());
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        server.why = "cannot run " + command;
        return server;
    }
    // The output ends only when every process holding the pipe's write end has closed it, so it is
    // read in full before pclose.
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int status = pclose(pipe);
    // Two lines are expected, folder then URL: "/srv/x\nU\n" has its breaks at 6 and 8, giving
    // "/srv/x" and "U". Without the closing line break the output counts as a failed start.
    const std::size_t folderEnd = output.find('\n');
    const std::size_t urlEnd = output.find('\n', folderEnd + 1);
    if (status != 0 || folderEnd == std::string::npos || urlEnd == std::string::npos) {
        server.why = command + " failed (" + std::to_string(status) + "): " + output;
        return server;
    }
    server.folder = output.substr(0, folderEnd);
    server.url = output.substr(folderEnd + 1, urlEnd - folderEnd - 1);
    server.started = true;
    return server;
}

// The URL of database `name` on the server of `url`.
std::string WithDatabase(const std::string& url, const std::string& name) {
    const std::string scheme = "postgresql:///";
    const std::size_t query = url.find('?');
    return scheme + name + url.substr(query);
}

std::mutex mutex;

// The start's outcome is kept, a failed one too: later calls see the same reason and do not try
// again.
Server& TheServer() {
    static Server server = StartServer();
    return server;
}

bool Script(const char* action) {
    // The mutex is not recursive, so nothing run under it may call back into the public functions.
    std::lock_guard<std::mutex> lock(mutex);
    const Server& server = TheServer();
    const std::string command = "bash '" BRAKKA_SOURCE_DIR "/tests/board/service/postgres.sh' " +
                                std::string(action) + " '" + server.folder + "' >&2";
    return server.started && std::system(command.c_str()) == 0;
}

}  // namespace

bool StopPostgres() {
    return Script("stop");
}

bool ResumePostgres() {
    return Script("resume");
}

std::string NewPostgresDatabase(std::string* notRun) {
    if (access(kServerBin, X_OK) != 0) {
        *notRun = "no PostgreSQL server here (package postgresql-15)";
        return "";
    }
    std::lock_guard<std::mutex> lock(mutex);
    Server& server = TheServer();
    // A server that did not start fails the test, through a URL that names nothing.
    const std::string nowhere = "postgresql:///nowhere?host=/nonexistent";
    if (!server.started) {
        ADD_FAILURE() << server.why;
        return nowhere;
    }
    // Counting before use makes the first name "board1", apart from the server's own "board".
    const std::string name = "board" + std::to_string(++server.databases);
    PGconn* admin = PQconnectdb(server.url.c_str());
    PGresult* made = PQexec(admin, ("CREATE DATABASE " + name).c_str());
    // A failed connection ends up here as well: PQexec then yields no successful result, and the
    // message is read before PQfinish frees the connection.
    const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
    if (!ok) {
        ADD_FAILURE() << "CREATE DATABASE " << name << ": " << PQerrorMessage(admin);
    }
    PQclear(made);
    PQfinish(admin);
    return ok ? WithDatabase(server.url, name) : nowhere;
}

}  // namespace boardtest
