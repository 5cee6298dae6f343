// What the forwarding backends (sdwebui, comfyui) share: the upstream's address split into host and base
// path, the diffusion models' 8-pixel blocks, and one mapping of transport failures to statuses.
#pragma once

#include "server/Backend.h"

#include <httplib.h>

#include <string>

namespace service {

struct UpstreamAddress {
    std::string schemeHostPort; // "http://host:port"
    std::string basePath;       // "" or "/prefix", without a trailing slash
};

UpstreamAddress splitUpstreamUrl(const std::string& url);

// Diffusion models work in blocks of 8 pixels (at least 64).
int upstreamMultipleOf8(int v);

// A request that got no answer: 504 when it failed by the time-out (the upstream stayed silent), else 502.
BackendAnswer upstreamFailure(httplib::Error error, double elapsedSeconds, int timeoutSeconds);

} // namespace service
