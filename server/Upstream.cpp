/*
 * Shared helpers for the forwarding backends: splitting a URL into origin and base path, rounding
 * sizes to 8-pixel blocks, and mapping transport errors to 502 or 504.
 */
#include "server/Upstream.h"

#include <algorithm>

namespace service {

UpstreamAddress splitUpstreamUrl(const std::string& url) {
    const size_t schemeEnd = url.find("://");
    const size_t pathStart = url.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    UpstreamAddress a;
    a.schemeHostPort = pathStart == std::string::npos ? url : url.substr(0, pathStart);
    a.basePath = pathStart == std::string::npos ? "" : url.substr(pathStart);
    while (!a.basePath.empty() && a.basePath.back() == '/') {
        a.basePath.pop_back();
    }
    return a;
}

int upstreamMultipleOf8(int v) {
    // Rounds to the nearest multiple of 8, halves up (67 gives 64, 68 gives 72), and never returns
    // less than 64.
    return std::max(64, (v + 4) / 8 * 8);
}

BackendAnswer upstreamFailure(httplib::Error error, double elapsedSeconds, int timeoutSeconds) {
    const bool timedOut = error == httplib::Error::ConnectionTimeout ||
                          ((error == httplib::Error::Read || error == httplib::Error::Write) &&
                           elapsedSeconds >= timeoutSeconds - 0.5);
    BackendAnswer a;
    a.status = timedOut ? 504 : 502;
    a.reason = timedOut ? "the upstream server did not answer in time"
                        : "the upstream server cannot be reached (" + httplib::to_string(error) + ")";
    return a;
}

} // namespace service
