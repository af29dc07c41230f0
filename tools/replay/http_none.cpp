// brakka-replay's HTTP exchange where the build has no sockets (the Node build).
#include "tools/replay/http_post.h"

bool HttpExchange(const HttpAddress& /*address*/, const std::string& /*request*/,
                  HttpAnswer* /*answer*/, std::string* why) {
    *why = "this build of brakka-replay cannot send: use the Linux or Windows one";
    return false;
}
