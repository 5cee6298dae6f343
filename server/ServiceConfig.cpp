/*
 * Turns the command line and the deployment settings file into a ServiceConfig. parseCommandLine
 * only collects four flags, each in "--flag value" or "--flag=value" form, plus help.
 * loadServiceConfig then loads the deployment settings and reads the service's own keys from the
 * same JSON file, checking each one's type and range. Non-empty flags then override the file's
 * listen address, backend and upstream URL, and the chosen backend is checked for what it needs.
 * Every problem is reported as one line of text, a config is returned only when all checks pass,
 * and errors about the file's own keys are prefixed with the file's path.
 */
#include "server/ServiceConfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace service {

namespace {

bool isHttpAddress(const std::string& url) {
    return (url.rfind("http://", 0) == 0 && url.size() > 7) ||
           (url.rfind("https://", 0) == 0 && url.size() > 8);
}

// Reads an optional number key; false with a message when present but not a number in range.
bool numberKey(const QJsonObject& o, const char* key, double lo, double hi, double& out, std::string& error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        return true;
    }
    // A non-number converts to NaN, and the negated comparison refuses NaN. The isDouble test also
    // refuses numbers written as text, such as "4".
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || !(d >= lo && d <= hi)) {
        // The bounds are printed as whole numbers; e.g. 400e6 is shown as 400000000.
        error = "\"" + std::string(key) + "\" must be a number from " +
                std::to_string(static_cast<long long>(lo)) + " to " +
                std::to_string(static_cast<long long>(hi));
        return false;
    }
    // When the key is absent, out keeps its earlier value, so callers seed it with the default.
    out = d;
    return true;
}

} // namespace

// Any value outside the listed cases is named "stylize".
const char* backendName(BackendKind kind) {
    switch (kind) {
    case BackendKind::SdWebUi:
        return "sdwebui";
    case BackendKind::ComfyUi:
        return "comfyui";
    case BackendKind::Stylize:
        break;
    }
    return "stylize";
}

std::string usageText() {
    return "usage: velumo-service [--config FILE] [--listen HOST:PORT] [--backend stylize|sdwebui|comfyui] "
           "[--upstream URL]\n"
           "\n"
           "The reference generation service of Velumo: answers the directory look-ups\n"
           "(GET /endpoint/anime/, GET /endpoint/enhance/) and generations (POST /img2img).\n"
           "\n"
           "  --config FILE       the deployment settings file the app reads (JSON); default: the\n"
           "                      environment variable VELUMO_CONFIG, else the user's configuration\n"
           "                      folder (Velumo/deployment.json). Its keys \"secret\" and \"tokenID\" "
           "check\n"
           "                      the bearer tokens, \"attestationKey\" the attestation header.\n"
           "  --listen HOST:PORT  address to serve on (default 127.0.0.1:8787; port 0: any free port,\n"
           "                      printed at start). Also the key \"listen\".\n"
           "  --backend NAME      stylize (default): the built-in anime-style renderer;\n"
           "                      sdwebui: forward to a diffusion server's img2img API;\n"
           "                      comfyui: forward to a ComfyUI server as an img2img workflow.\n"
           "                      Also \"backend\".\n"
           "  --upstream URL      the diffusion server for --backend sdwebui or comfyui, e.g.\n"
           "                      http://127.0.0.1:7860 or http://127.0.0.1:8188.\n"
           "                      Also the key \"upstreamURL\".\n"
           "  --help              this text.\n"
           "\n"
           "Keys of the service in the same file (all optional): \"requireAttestation\" (default: true\n"
           "when \"attestationKey\" is set), \"attestationWindowSeconds\" (300), \"clockLeewaySeconds\" "
           "(10),\n"
           "\"refusedWords\" (list of words or phrases answered with 403), \"maxBodyBytes\" (16777216),\n"
           "\"maxPicturePixels\" (40000000), \"maxDataBytes\" (65536), \"maxRequestsInFlight\" (2),\n"
           "\"retryAfterSeconds\" (5), \"upstreamTimeoutSeconds\" (180), \"generationHostURL\" (the\n"
           "directories' answer; default: this service's own address), \"maxBufferedBodyBytes\" (67108864),\n"
           "\"maxConnections\" (2048), \"maxConnectionsPerAddress\" (64), \"headerTimeoutSeconds\" (30),\n"
           "\"bodyTimeoutSeconds\" (300), \"idleTimeoutSeconds\" (30), \"stopGraceSeconds\" (25).\n"
           "See server/README.md.\n";
}

// Parsing stops at the first error, argv[0] is skipped, and a repeated flag keeps its last value.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value even when it starts with "--", so "--config
        // --listen" takes "--listen" as the path.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                line.error = arg + " needs a value";
                return;
            }
            out = argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--config") {
            value(line.configPath);
        } else if (arg == "--listen") {
            value(line.listen);
        } else if (arg == "--backend") {
            value(line.backend);
        } else if (arg == "--upstream") {
            value(line.upstream);
        } else if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            // --flag=value
            const std::string name = arg.substr(0, arg.find('='));
            const std::string v = arg.substr(arg.find('=') + 1);
            if (name == "--config") {
                line.configPath = v;
            } else if (name == "--listen") {
                line.listen = v;
            } else if (name == "--backend") {
                line.backend = v;
            } else if (name == "--upstream") {
                line.upstream = v;
            } else {
                line.error = "unknown flag " + name;
            }
        } else {
            line.error = "unknown argument " + arg;
        }
        if (!line.error.empty()) {
            break;
        }
    }
    return line;
}

bool parseListen(const std::string& text, std::string& host, int& port) {
    std::string h, p;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return false;
        }
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (h.find(':') != std::string::npos) {
            return false; // an IPv6 address needs brackets
        }
    } else {
        p = text;
    }
    // Allowing at most five digits keeps stoi from overflowing, and the 65535 test then refuses
    // values such as 99999.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(p);
    if (value > 65535) {
        return false;
    }
    // An empty host, as in ":8080", keeps the host already in the config.
    if (!h.empty()) {
        host = h;
    }
    port = value;
    return true;
}

// The deployment settings are loaded first. Their error is answered as is, and their sourcePath
// names the file the service keys are read from.
ServiceConfigResult loadServiceConfig(const CommandLine& line) {
    ServiceConfigResult result;
    const platform::DeploymentConfigResult deployment =
        platform::DeploymentConfig::load(QString::fromStdString(line.configPath));
    if (!deployment.config) {
        result.error = deployment.error.toStdString();
        return result;
    }
    ServiceConfig c;
    c.deployment = *deployment.config;

    // The service's own keys, from the same file.
    QFile file(c.deployment.sourcePath);
    QJsonObject o;
    // A file that cannot be opened, or that holds no JSON object, gives an empty object, so every
    // service key keeps its default.
    if (file.open(QIODevice::ReadOnly)) {
        o = QJsonDocument::fromJson(file.readAll()).object();
    }
    std::string error;
    const std::string where = "the deployment settings file " + c.deployment.sourcePath.toStdString() + ": ";
    // Sets the error on result and returns a copy of it. It is used only for problems with the
    // file's keys, hence the path prefix.
    auto fail = [&](const std::string& what) {
        result.error = where + what;
        return result;
    };

    // By default attestation is required exactly when an attestationKey is configured. An explicit
    // true without a key is refused just below.
    c.requireAttestation = !c.deployment.attestationKey.isEmpty();
    if (const QJsonValue v = o.value(QLatin1String("requireAttestation")); !v.isUndefined()) {
        if (!v.isBool()) {
            return fail("\"requireAttestation\" must be true or false");
        }
        c.requireAttestation = v.toBool();
    }
    if (c.requireAttestation && c.deployment.attestationKey.isEmpty()) {
        return fail("\"requireAttestation\" is true but there is no \"attestationKey\" to check with");
    }
    // numberKey writes doubles, so the integer and size fields are read through these double
    // copies, seeded with the defaults. They are stored back only after every key has passed.
    double bodyBytes = static_cast<double>(c.maxBodyBytes),
           pixels = static_cast<double>(c.limits.maxPicturePixels),
           dataBytes = static_cast<double>(c.limits.maxDataBytes), inFlight = c.maxRequestsInFlight,
           retry = c.retryAfterSeconds, timeout = c.upstream.timeoutSeconds,
           buffered = static_cast<double>(c.maxBufferedBodyBytes), connections = c.maxConnections,
           perAddress = c.maxConnectionsPerAddress, idle = c.idleTimeoutSeconds;
    // The || chain stops at the first bad key, whose message is then in error.
    if (!numberKey(o, "attestationWindowSeconds", 1, 86400, c.attestationWindowSeconds, error) ||
        !numberKey(o, "clockLeewaySeconds", 0, 3600, c.clockLeewaySeconds, error) ||
        !numberKey(o, "maxBodyBytes", 1024, 1024.0 * 1024 * 1024, bodyBytes, error) ||
        !numberKey(o, "maxPicturePixels", 64, 400e6, pixels, error) ||
        !numberKey(o, "maxDataBytes", 256, 16.0 * 1024 * 1024, dataBytes, error) ||
        !numberKey(o, "maxRequestsInFlight", 1, 256, inFlight, error) ||
        !numberKey(o, "retryAfterSeconds", 1, 3600, retry, error) ||
        !numberKey(o, "upstreamTimeoutSeconds", 1, 3600, timeout, error) ||
        !numberKey(o, "maxBufferedBodyBytes", 1024, 64.0 * 1024 * 1024 * 1024, buffered, error) ||
        !numberKey(o, "maxConnections", 1, 1000000, connections, error) ||
        !numberKey(o, "maxConnectionsPerAddress", 1, 1000000, perAddress, error) ||
        !numberKey(o, "headerTimeoutSeconds", 1, 3600, c.headerTimeoutSeconds, error) ||
        !numberKey(o, "bodyTimeoutSeconds", 1, 86400, c.bodyTimeoutSeconds, error) ||
        !numberKey(o, "idleTimeoutSeconds", 1, 3600, idle, error) ||
        !numberKey(o, "stopGraceSeconds", 0, 3600, c.stopGraceSeconds, error)) {
        return fail(error);
    }
    c.maxBodyBytes = static_cast<std::size_t>(bodyBytes);
    c.limits.maxPicturePixels = static_cast<std::int64_t>(pixels);
    c.limits.maxDataBytes = static_cast<std::size_t>(dataBytes);
    c.maxRequestsInFlight = static_cast<int>(inFlight);
    c.retryAfterSeconds = static_cast<int>(retry);
    c.upstream.timeoutSeconds = static_cast<int>(timeout);
    c.maxBufferedBodyBytes = static_cast<std::size_t>(buffered);
    c.maxConnections = static_cast<int>(connections);
    c.maxConnectionsPerAddress = static_cast<int>(perAddress);
    c.idleTimeoutSeconds = static_cast<int>(idle);
    // Example: maxBodyBytes 16777216 together with maxBufferedBodyBytes 8388608 is refused.
    if (c.maxBufferedBodyBytes < c.maxBodyBytes) {
        return fail("\"maxBufferedBodyBytes\" must be at least \"maxBodyBytes\" (" +
                    std::to_string(c.maxBodyBytes) +
                    "), or no upload of the largest size could ever be taken");
    }

    if (const QJsonValue v = o.value(QLatin1String("refusedWords")); !v.isUndefined()) {
        if (!v.isArray()) {
            return fail("\"refusedWords\" must be a list of texts");
        }
        // A single non-text entry rejects the whole list. Entries are kept in file order,
        // duplicates included.
        for (const QJsonValue w : v.toArray()) {
            if (!w.isString()) {
                return fail("\"refusedWords\" must be a list of texts");
            }
            c.refusedWords.push_back(w.toString().toStdString());
        }
    }
    // Same contract as numberKey, for text keys: an absent key leaves out untouched, and a wrong
    // type sets error.
    auto textKey = [&](const char* key, std::string& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            return true;
        }
        if (!v.isString()) {
            error = "\"" + std::string(key) + "\" must be a text";
            return false;
        }
        out = v.toString().toStdString();
        return true;
    };
    std::string listen, backend;
    if (!textKey("listen", listen) || !textKey("backend", backend) ||
        !textKey("upstreamURL", c.upstream.url) || !textKey("generationHostURL", c.generationHostURL)) {
        return fail(error);
    }

    // Flags win over the file.
    if (!line.listen.empty()) {
        listen = line.listen;
    }
    if (!line.backend.empty()) {
        backend = line.backend;
    }
    if (!line.upstream.empty()) {
        c.upstream.url = line.upstream;
    }
    // Errors from here on carry no file prefix, because the value may come from a flag.
    if (!listen.empty() && !parseListen(listen, c.host, c.port)) {
        result.error = "the listen address \"" + listen + "\" is not HOST:PORT";
        return result;
    }
    // With no backend named anywhere, the built-in renderer is used, and it needs no upstream URL.
    if (backend.empty() || backend == "stylize") {
        c.backend = BackendKind::Stylize;
    } else if (backend == "sdwebui" || backend == "comfyui") {
        c.backend = backend == "sdwebui" ? BackendKind::SdWebUi : BackendKind::ComfyUi;
        if (!isHttpAddress(c.upstream.url)) {
            result.error = "the " + backend +
                           " backend needs --upstream URL (an http or https address of the diffusion server)";
            return result;
        }
    } else {
        result.error = "unknown backend \"" + backend + "\": use stylize, sdwebui or comfyui";
        return result;
    }
    // An empty generationHostURL is allowed; directory() then works the address out for itself.
    if (!c.generationHostURL.empty() && !isHttpAddress(c.generationHostURL)) {
        return fail("\"generationHostURL\" must be an http or https address");
    }
    result.config = std::move(c);
    return result;
}

} // namespace service
