// What turns a checked generation request into a picture. Backends are called from several request threads
// at once (up to the service's in-flight limit) and must be safe for that.
#pragma once

#include "server/GenerationRequest.h"

#include <memory>
#include <string>

namespace service {

struct BackendAnswer {
    int status = 500;   // 200 with `jpeg`, or the status to answer (502, 504, …)
    std::string reason; // for a status other than 200
    std::string jpeg;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    virtual BackendAnswer generate(const GenerationRequest& request) = 0;
};

// The classical renderer: deterministic, on this machine.
std::unique_ptr<Backend> makeStylizeBackend();

struct UpstreamOptions {
    std::string url;          // base address of the diffusion server, e.g. "http://127.0.0.1:7860"
    int timeoutSeconds = 180; // connect, read and write each; passing it answers 504
};

// Forwards to a diffusion server's img2img HTTP API ("/sdapi/v1/img2img").
std::unique_ptr<Backend> makeSdWebUiBackend(const UpstreamOptions& options);

// Forwards to a node-graph diffusion server (ComfyUI's HTTP API): uploads the picture, queues an img2img
// workflow, waits for its history entry and fetches the picture.
std::unique_ptr<Backend> makeComfyUiBackend(const UpstreamOptions& options);

// JPEG bytes at quality 95; empty when the picture cannot be encoded.
std::string encodeJpeg(const cv::Mat& bgr);

} // namespace service
