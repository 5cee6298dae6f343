// The service's configuration: the deployment settings file the app reads (signing key, token identifier,
// attestation key), the service's own keys in the same file, and the command-line flags, which win.
#pragma once

#include "platform/DeploymentConfig.h"
#include "server/Backend.h"
#include "server/GenerationRequest.h"

#include <optional>
#include <string>
#include <vector>

namespace service {

enum class BackendKind { Stylize, SdWebUi, ComfyUi };

const char* backendName(BackendKind kind);

struct ServiceConfig {
    platform::DeploymentConfig deployment;
    std::string host = "127.0.0.1";
    int port = 8787; // 0: any free port
    BackendKind backend = BackendKind::Stylize;
    UpstreamOptions upstream;
    bool requireAttestation = false;
    double attestationWindowSeconds = 300;
    double clockLeewaySeconds = 10;
    std::vector<std::string> refusedWords;
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    std::size_t maxBufferedBodyBytes = 64 * 1024 * 1024; // all bodies held in memory at once
    int maxConnections = 2048;
    int maxConnectionsPerAddress = 64;
    double headerTimeoutSeconds = 30; // a request's headers, and the idle time between keep-alive requests
    double bodyTimeoutSeconds = 300;  // a request's body, once its headers are in
    int idleTimeoutSeconds = 30;      // silence in any phase (a client that stops sending or reading)
    double stopGraceSeconds = 25;     // after SIGTERM, for the generations under way to be answered
    Limits limits;
    int maxRequestsInFlight = 2;
    int retryAfterSeconds = 5;
    std::string generationHostURL; // the directories' answer; empty: the service's own address
    bool logRequests = true;       // one line per request on standard error
};

struct CommandLine {
    std::string configPath, listen, backend, upstream;
    bool help = false;
    std::string error; // a flag that is unknown or lacks its value
};

CommandLine parseCommandLine(int argc, const char* const* argv);
std::string usageText();

struct ServiceConfigResult {
    std::optional<ServiceConfig> config;
    std::string error; // what is wrong and how to fix it
};

// Reads the deployment file (--config, else VELUMO_CONFIG, else the user's default), the service's keys and
// the flags, and validates all of it.
ServiceConfigResult loadServiceConfig(const CommandLine& line);

// "HOST:PORT", "[V6]:PORT" or "PORT"; false when malformed.
bool parseListen(const std::string& text, std::string& host, int& port);

} // namespace service
